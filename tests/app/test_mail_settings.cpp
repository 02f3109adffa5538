// The settings of TLS in the stored mail settings, read as one value with the
// others: each name missing, empty, in other letter case, or with a value
// that cannot be used.
#include "TempDir.h"
#include "uMailSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ThrowsMessage;

namespace {

using Lines = std::vector<std::string>;

// Builds one stored setting: a fixed host and recivers, the given port, then the TLS lines in the
// order given. Each case therefore varies only the port and the TLS lines.
Lines Settings(const std::string &port, const Lines &tls)
{
    Lines lines = {"host=mail.example.com", "port=" + port, "recivers=a@example.org"};
    lines.insert(lines.end(), tls.begin(), tls.end());
    return lines;
}

// With no usable security value, port 465 alone gives secTLS, while 25 and 587 keep secNone. An
// empty value counts as missing. A blank before "=" makes another name, so "security =tls" is
// ignored.
TEST(MailSettingsTls, ValuesAndDefaults)
{
    TempDir folder;
    const std::string caFile = folder.File("ca.pem");
    // The cafile cases need a file that can be read, because the next test shows that a path which
    // cannot be read throws.
    TempDir::Write(caFile, "-----BEGIN CERTIFICATE-----\n");
    const struct {
        const char *name;
        std::string port;
        Lines tls;
        TMtSecurity security;
        bool verify;
        std::string caFile;
    } cases[] = {
        {"all_missing_port_25", "25", {}, secNone, true, ""},
        {"all_missing_port_465", "465", {}, secTLS, true, ""},
        {"all_missing_port_587", "587", {}, secNone, true, ""},
        {"all_empty_port_465", "465", {"security=", "tlsverify=", "cafile="}, secTLS, true, ""},
        {"starttls", "587", {"security=starttls"}, secStartTLS, true, ""},
        {"none_on_port_465", "465", {"security=none"}, secNone, true, ""},
        {"tls_on_another_port", "2465", {"security=tls"}, secTLS, true, ""},
        {"names_and_words_in_other_letter_case", "587", {"SECURITY=StartTLS", "TlsVerify=NO", "CAFile=" + caFile},
         secStartTLS, false, caFile},
        {"blanks_around_the_values", "587", {"security= tls ", "tlsverify= yes", "cafile= " + caFile + " "}, secTLS,
         true, caFile},
        {"first_line_counts", "587", {"security=starttls", "security=bogus", "tlsverify=no", "tlsverify=maybe"},
         secStartTLS, false, ""},
        {"blank_before_the_equals_sign_is_another_name", "587", {"security =tls"}, secNone, true, ""},
    };
    // In "first_line_counts" the first line of each name wins, so the later bogus and maybe values
    // are never checked and throw nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TMailSettings settings = ReadMailSettings(Settings(c.port, c.tls));
        EXPECT_EQ(settings.security, c.security);
        EXPECT_EQ(settings.tlsVerify, c.verify);
        EXPECT_EQ(settings.caFile, c.caFile);
    }
}

// Each unusable value throws EMailSettingError. The message names the setting and quotes the value
// as written, including a second word. A folder given as cafile fails like a missing file.
TEST(MailSettingsTls, ValuesThatCannotBeUsedStopTheRunNamingTheSetting)
{
    TempDir folder;
    const struct {
        const char *name;
        Lines tls;
        std::string text;
    } cases[] = {
        {"security_word", {"security=ssl"},
         "Настройката за поща security има непозната стойност 'ssl': възможни са none, starttls и tls."},
        {"security_with_a_word_after", {"security=tls yes"},
         "Настройката за поща security има непозната стойност 'tls yes': възможни са none, starttls и tls."},
        {"tlsverify_word", {"tlsverify=1"},
         "Настройката за поща tlsverify има непозната стойност '1': възможни са yes и no."},
        {"cafile_missing", {"cafile=/nonexistent/ca.pem"},
         "Файлът '/nonexistent/ca.pem' от настройката за поща cafile не може да бъде прочетен."},
        {"cafile_a_folder", {"cafile=" + folder.Path()},
         "Файлът '" + folder.Path() + "' от настройката за поща cafile не може да бъде прочетен."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Port 587 is used so that no TLS default comes from the port, and only the tested line
        // decides the result.
        EXPECT_THAT([&] { ReadMailSettings(Settings("587", c.tls)); }, ThrowsMessage<EMailSettingError>(c.text));
    }
}

} // namespace
