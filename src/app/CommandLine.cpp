/*
 * Turns the words after the program's name into one TCommandLine, stopping at the first error, and
 * supplies the help and version texts that main prints instead of running. Option errors inside
 * the loop return at once; the checks that combine options run only after every word has been
 * read.
 */
#include "CommandLine.h"

#include "DBInit.h"

namespace {

// One day; 86400 has five digits, which is why Seconds rejects longer text.
constexpr int kMaxTimeoutSeconds = 86400;

// A whole number of seconds from 1 to kMaxTimeoutSeconds, or 0.
int Seconds(const std::string &text)
{
    // At most five digits keeps value at or below 99999, so the loop cannot overflow an int.
    if (text.empty() || text.size() > 5)
        return 0;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    // "90" gives 90; "0", "86401" and "1e3" all give 0, which the caller treats as invalid.
    return value >= 1 && value <= kMaxTimeoutSeconds ? value : 0;
}

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string> &arguments)
{
    TCommandLine line;
    bool timeoutGiven = false;
    bool options = true;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // Checked before the option test, so DEBUG counts even after "--".
        if (IsDebugArgument(argument))
            line.debug = true;
        // After "--", or for a word without a leading "--", nothing more is checked.
        if (!options || argument.rfind("--", 0) != 0)
            continue;
        if (argument == "--") {
            options = false;
        } else if (argument == "--unattended") {
            line.options.unattended = true;
        } else if (argument == "--verbose") {
            line.options.verbose = true;
        } else if (argument == "--help") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--timeout" || argument.rfind("--timeout=", 0) == 0) {
            std::string value;
            if (argument == "--timeout") {
                if (i + 1 == arguments.size()) {
                    line.error = "option '--timeout' requires a number of seconds";
                    return line;
                }
                // The next word is consumed as the value, so "--timeout DEBUG" fails as a number
                // and does not set debug.
                value = arguments[++i];
            } else {
                // 10 is the length of "--timeout="; "--timeout=" alone gives an empty value and so
                // an error.
                value = argument.substr(10);
            }
            line.options.timeoutSeconds = Seconds(value);
            if (line.options.timeoutSeconds == 0) {
                line.error = "invalid timeout '" + value + "': a whole number of seconds from 1 to " +
                             std::to_string(kMaxTimeoutSeconds) + " is expected";
                return line;
            }
            // A later --timeout overrides an earlier one.
            timeoutGiven = true;
        } else {
            line.error = "unrecognized option '" + argument + "'";
            return line;
        }
    }
    // Help and version skip the combination checks, so "--help --timeout=5" is accepted, but an
    // unknown option beside --help has already returned an error.
    if (line.help || line.version)
        return line;
    if (timeoutGiven && !line.options.unattended)
        line.error = "option '--timeout' needs '--unattended'";
    else if (line.options.unattended && line.debug)
        line.error = "'--unattended' cannot be used with DEBUG: the statement window needs a person";
    return line;
}

std::string UsageText()
{
    return "Usage: DvkPlxMail [DEBUG]\n"
           "       DvkPlxMail --unattended [--timeout=SECONDS] [--verbose]\n"
           "Sends every waiting mail of the Pellax database named in DvkPlxMail.ini\n"
           "(in the working directory) and marks each sent mail.\n"
           "\n"
           "  DEBUG               show each SQL statement in a window before it runs\n"
           "      --unattended    for cron and timers: no window at all; messages go to\n"
           "                      standard error, the outcome to the exit status\n"
           "      --timeout=SECONDS  the limit of each SMTP server reply when\n"
           "                      unattended (default 60)\n"
           "      --verbose       one line per mail on standard output, and a count\n"
           "      --help          show this help and end\n"
           "      --version       show the version and end\n"
           "\n"
           "Exit status when unattended: 0 every waiting mail was sent (or none waited),\n"
           "1 the run could not start or stopped, 2 some mails could not be sent and\n"
           "wait, 3 another run holds the lock; 64 a wrong command line. An interactive\n"
           "run ends with 0.\n";
}

std::string VersionText()
{
    return std::string("DvkPlxMail ") + DVK_VERSION + "\n";
}
