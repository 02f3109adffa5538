// The command line of a run: the long options of a run from a scheduler in
// the GNU form, the DEBUG word beside them, and what is refused.
#include "CommandLine.h"
#include "uRunMode.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

// Each case gives its arguments and the flags, timeout and error text expected back; the default
// timeout is 60 seconds.
TEST(CommandLine, ReadsTheOptionsAndTheDebugWord)
{
    using Args = std::vector<std::string>;
    // `error` empty means the line is expected to be accepted.
    const struct {
        const char *name;
        Args args;
        bool unattended, verbose, debug;
        int timeout;
        std::string error;
    } cases[] = {
        {"nothing", {}, false, false, false, 60, ""},
        {"debug_word", {" Debug "}, false, false, true, 60, ""},
        {"dash_debug_is_no_option_and_no_word", {"-DEBUG", "/debug"}, false, false, false, 60, ""},
        {"unattended_verbose_timeout", {"--unattended", "--verbose", "--timeout=15"}, true, true, false, 15, ""},
        {"timeout_as_next_word", {"--unattended", "--timeout", "7"}, true, false, false, 7, ""},
        {"after_the_double_dash_no_options", {"--unattended", "--", "--bogus"}, true, false, false, 60, ""},
        {"verbose_alone", {"--verbose"}, false, true, false, 60, ""},
        {"unknown", {"--bogus"}, false, false, false, 60, "unrecognized option '--bogus'"},
        {"timeout_zero", {"--unattended", "--timeout=0"}, true, false, false, 0,
         "invalid timeout '0': a whole number of seconds from 1 to 86400 is expected"},
        {"timeout_too_long", {"--unattended", "--timeout=86401"}, true, false, false, 0,
         "invalid timeout '86401': a whole number of seconds from 1 to 86400 is expected"},
        {"timeout_without_value", {"--unattended", "--timeout"}, true, false, false, 60,
         "option '--timeout' requires a number of seconds"},
        {"timeout_without_unattended", {"--timeout=5"}, false, false, false, 5,
         "option '--timeout' needs '--unattended'"},
        {"unattended_with_debug", {"DEBUG", "--unattended"}, true, false, true, 60,
         "'--unattended' cannot be used with DEBUG: the statement window needs a person"},
    };
    // SCOPED_TRACE tags any failure with the case's name.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TCommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.error, c.error);
        EXPECT_EQ(line.options.unattended, c.unattended);
        EXPECT_EQ(line.options.verbose, c.verbose);
        EXPECT_EQ(line.debug, c.debug);
        EXPECT_EQ(line.options.timeoutSeconds, c.timeout);
    }
    // An unknown option is still reported when --help comes before it.
    EXPECT_TRUE(ParseCommandLine({"--help", "--bogus2"}).error != "");
    // With --version present, --timeout without --unattended is not reported as an error.
    EXPECT_TRUE(ParseCommandLine({"--timeout=5", "--version"}).version);
    EXPECT_EQ(ParseCommandLine({"--timeout=5", "--version"}).error, "");
}

TEST(RunMode, ExitStatusAndOneLineMessages)
{
    // Brace lists fill the fields of the run's result in order, and an empty one gives status 0;
    // the single flags move the status to 2, 1 or 3, as each line expects.
    EXPECT_EQ(RunExitStatus({}), 0);
    EXPECT_EQ(RunExitStatus({3, 0, false, false, false}), 0);
    EXPECT_EQ(RunExitStatus({2, 1, false, false, false}), 2);
    EXPECT_EQ(RunExitStatus({2, 1, true, false, false}), 1);
    EXPECT_EQ(RunExitStatus({0, 0, false, true, false}), 1);
    EXPECT_EQ(RunExitStatus({0, 0, false, false, true}), 3);
    // Taken by another run is no failure; sent and not marked is; a stop
    // signal ends the run as stopped.
    EXPECT_EQ(RunExitStatus({2, 0, false, false, false, 1, 0, 0}), 0);
    EXPECT_EQ(RunExitStatus({2, 0, false, false, false, 0, 1, 0}), 2);
    EXPECT_EQ(RunExitStatus({2, 0, false, false, false, 0, 0, SIGTERM}), 1);
    // The count takes the plural form after 3 mails but not after 1.
    EXPECT_EQ(StoppedLine({1, 0, false, false, false, 0, 0, SIGINT}), "stopped by SIGINT after 1 mail");
    EXPECT_EQ(StoppedLine({3, 2, false, false, false, 0, 0, SIGHUP}), "stopped by SIGHUP after 3 mails");
    // The program name is put first, every kind of line break (\r, \r\n, \n) becomes ": ", and a
    // trailing break is dropped.
    EXPECT_EQ(UnattendedLine("Проблем.\rNo such user\r\n"), "DvkPlxMail: Проблем.: No such user");
    EXPECT_EQ(UnattendedLine("a\r\nb\nc\rd"), "DvkPlxMail: a: b: c: d");
    // The length 12 keeps the embedded NUL in the string, which comes out as the two characters
    // \0.
    EXPECT_EQ(UnattendedLine(std::string("550 bad\0byte", 12)), "DvkPlxMail: 550 bad\\0byte");
}

} // namespace
