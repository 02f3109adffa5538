// Unattended runs of the real binary, as cron or a timer starts them: no
// display and no Qt platform named, the local Firebird server, the outbox
// SMTP server; the outcome in the exit status and on standard error.
#include "PellaxTables.h"
#include "QueueRunFixture.h"
#include "ProgramRunner.h"
#include "ScriptedServer.h"
#include "SmtpOutbox.h"
#include "TempDir.h"
#include "TestCertificates.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using States = std::vector<std::optional<int>>;

const char *const kSender = "pellax@example.com";
const char *const kRecivers = "a@example.com";

class UnattendedRun : public QueueRunFixture
{
protected:
    // The options capture standard output and standard error so tests can compare them, and ask
    // for no display, as under cron. Passing args replaces the default, so a case that wants an
    // unattended run must list "--unattended" itself; the help, version and
    // timeout-without-unattended calls below rely on leaving it out.
    ProgramEnd Run(std::vector<std::string> args = {"--unattended"})
    {
        ProgramOptions options;
        options.capture = true;
        options.noDisplay = true;
        return RunProgramWith(m_dir.Path(), args, options);
    }

    // Three waiting mails with MM_ID 1 to 3. The body "<p>2</p>" is the text the refusing outboxes
    // below are told to refuse, so mail 2 is the one that fails while 1 and 3 go out.
    void QueueThree()
    {
        m_tables.AddMail({1, 0, "One", "<p>1</p>"});
        m_tables.AddMail({2, 0, "Two", "<p>2</p>"});
        m_tables.AddMail({3, 0, "Three", "<p>3</p>"});
    }

    // The MM_ISSENT values in row order, ready to compare against a States list such as {1, 0, 1}.
    std::vector<std::optional<int>> RowStates()
    {
        std::vector<std::optional<int>> states;
        for (const QueueRow &row : m_tables.Rows())
            states.push_back(row.isSent);
        return states;
    }

};

// With nothing going wrong and no --verbose, a run prints nothing on either stream; the exit
// status and the marked rows are the only outcome.
TEST_F(UnattendedRun, AllSentIsSilentAndEndsWithZero)
{
    SmtpOutbox outbox;
    ASSERT_TRUE(SendThrough(outbox, kSender, kRecivers));
    QueueThree();
    const ProgramEnd end = Run();
    EXPECT_EQ(end.exitCode, std::optional<int>(0));
    EXPECT_EQ(end.err, "");
    EXPECT_EQ(end.out, "");
    EXPECT_EQ(RowStates(), (States{1, 1, 1}));
    EXPECT_EQ(outbox.Mails().size(), 3u);
}

TEST_F(UnattendedRun, VerboseSaysEachMailAndTheCount)
{
    // The outbox refuses any mail carrying "<p>2</p>". With --verbose each mail gets its own line
    // on standard output, then the count line. The refusal still goes to standard error, and one
    // failed mail is enough for exit status 2.
    SmtpOutbox outbox({QStringLiteral("--refuse"), QStringLiteral("<p>2</p>")});
    ASSERT_TRUE(SendThrough(outbox, kSender, kRecivers));
    QueueThree();
    const ProgramEnd end = Run({"--unattended", "--verbose"});
    EXPECT_EQ(end.exitCode, std::optional<int>(2));
    EXPECT_EQ(end.out, "MM_ID 1: sent\nMM_ID 2: not sent: Refused by the test outbox\nMM_ID 3: sent\n"
                       "2 sent, 1 not sent\n");
    EXPECT_EQ(end.err, "DvkPlxMail: Проблем при изпращането на писмо.: Refused by the test outbox\n");
}

// Failed mails: they wait, one line each on standard error, exit status 2.
TEST_F(UnattendedRun, FailedMailsWaitAndEndWithTwo)
{
    // A port that refuses connections, so every mail fails with "Connection refused".
    scripted::RefusedPort down;
    // Accepts the connection and never says a word.
    scripted::ScriptedServer silent({scripted::Wait(20000)});
    SmtpOutbox refusing({QStringLiteral("--refuse"), QStringLiteral("<p>2</p>")});
    ASSERT_NE(refusing.Port(), 0) << refusing.Error();
    // The lines field is the expected count of standard error lines. smtp_server_down queues three
    // mails and expects three lines, one for each failed mail, but checks only the first.
    // server_never_answers queues a single mail and leaves line empty, which selects the exact
    // Read Timeout text instead.
    const struct {
        const char *name;
        int port;
        std::vector<std::string> args;
        States states;
        std::string line; // each standard error line
        int lines;
    } cases[] = {
        {"one_refused", refusing.Port(), {"--unattended"}, {1, 0, 1},
         "DvkPlxMail: Проблем при изпращането на писмо.: Refused by the test outbox", 1},
        {"smtp_server_down", down.Port(), {"--unattended"}, {0, 0, 0},
         "DvkPlxMail: Проблем при изпращането на писмо.: Socket Error # 10061: Connection refused.", 3},
        {"server_never_answers", silent.Port(), {"--unattended", "--timeout=2"}, {0}, "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_tables.Empty();
        m_tables.AddSetting(1, 18001, MailSettingText(c.port, kSender, kRecivers));
        // Three expected states mean the three-mail queue; any other size means one mail.
        if (c.states.size() == 3)
            QueueThree();
        else
            m_tables.AddMail({1, 0, "One", "<p>1</p>"});
        const ProgramEnd end = Run(c.args);
        EXPECT_EQ(end.exitCode, std::optional<int>(2));
        EXPECT_EQ(RowStates(), c.states);
        EXPECT_EQ(std::count(end.err.begin(), end.err.end(), '\n'), c.lines) << end.err;
        if (!c.line.empty())
            EXPECT_EQ(end.err.substr(0, end.err.find('\n')), c.line);
        else
            EXPECT_EQ(end.err, "DvkPlxMail: Проблем при изпращането на писмо.: Read Timeout\n");
        // The silent server waits 20 s, so finishing under 15 s shows --timeout=2, not the server,
        // ended the connection.
        EXPECT_LT(end.seconds, 15.0) << "a silent server held the run";
    }
}

// Secure submission from the stored settings: a STARTTLS relay that requires
// AUTH takes every mail, one session each or in sessions side by side that
// carry several; a certificate that fails its check fails each mail
// (exit status 2, the reason on standard error) unless checks are off, which
// the run says once; a peer that never starts TLS is bounded by --timeout; a
// value that cannot be used stops the run.
TEST_F(UnattendedRun, SecureSubmissionFromTheStoredSettings)
{
    const scripted::TestCertificates &certificates = scripted::TestCertificates::Get();
    ASSERT_EQ(certificates.Error(), "");
    // Arguments for an outbox that offers STARTTLS with the given certificate chain and key and
    // requires AUTH as user:secret. These match the username and password in the login settings
    // below.
    const auto relay = [](const scripted::TlsIdentity &identity) {
        return QStringList{QStringLiteral("--starttls"), QStringLiteral("--tls-cert"),
                           QString::fromStdString(identity.chainFile), QStringLiteral("--tls-key"),
                           QString::fromStdString(identity.keyFile), QStringLiteral("--auth"),
                           QStringLiteral("user:secret")};
    };
    // trusted presents a chain that passes the check against the cafile in the login settings;
    // stranger presents one from another authority, so its check fails.
    SmtpOutbox trusted(relay(certificates.Server()));
    SmtpOutbox stranger(relay(certificates.UnknownCA()));
    ASSERT_NE(trusted.Port(), 0) << trusted.Error();
    ASSERT_NE(stranger.Port(), 0) << stranger.Error();
    scripted::ScriptedServer silent({scripted::Wait(20000)});
    // Repeated once for each mail in unknown_ca, since each of its three mails fails on its own.
    const std::string verifyFailed = "DvkPlxMail: Проблем при изпращането на писмо.: certificate verify failed: "
                                     "self-signed certificate in certificate chain\n";
    const std::string login = "username=user\r\npassword=secret\r\ncafile=" + certificates.CAFile() + "\r\n";
    // A null outbox means no mail is expected to arrive over TLS. The first two cases spell the
    // security value in different case; both are accepted.
    const struct {
        const char *name;
        int port;
        std::string tls; // more settings lines
        std::vector<std::string> args;
        int exitCode;
        States states;
        std::string err;
        const SmtpOutbox *outbox; // where the sent mails arrive over TLS
    } cases[] = {
        {"starttls_relay", trusted.Port(), "security=STARTTLS\r\n" + login, {"--unattended"}, 0, {1, 1, 1}, "",
         &trusted},
        {"starttls_relay_two_sessions_of_two_mails", trusted.Port(),
         "security=starttls\r\nsessions=2\r\nmailspersession=2\r\n" + login, {"--unattended"}, 0, {1, 1, 1}, "",
         &trusted},
        {"unknown_ca", stranger.Port(), "security=starttls\r\n" + login, {"--unattended"}, 2, {0, 0, 0},
         verifyFailed + verifyFailed + verifyFailed, nullptr},
        {"unknown_ca_not_checked", stranger.Port(), "security=starttls\r\ntlsverify=no\r\n" + login,
         {"--unattended"}, 0, {1, 1, 1},
         "DvkPlxMail: tlsverify=no: сертификатът на пощенския сървър не се проверява.\n", &stranger},
        {"silent_peer_where_tls_is_expected", silent.Port(), "security=tls\r\n" + login,
         {"--unattended", "--timeout=2"}, 2, {0},
         "DvkPlxMail: Проблем при изпращането на писмо.: handshake failed: timed out\n", nullptr},
        {"security_value_unknown", trusted.Port(), "security=ssl\r\n", {"--unattended"}, 1, {0},
         "DvkPlxMail: Грешка при началната иницлиялизация.: Настройката за поща security има непозната стойност "
         "'ssl': възможни са none, starttls и tls.\n",
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_tables.Empty();
        // The case's extra settings lines follow the usual host, port, sender and recipient lines.
        m_tables.AddSetting(1, 18001, MailSettingText(c.port, kSender, kRecivers) + QByteArray::fromStdString(c.tls));
        if (c.states.size() == 3)
            QueueThree();
        else
            m_tables.AddMail({1, 0, "One", "<p>1</p>"});
        // The outboxes live across cases, and trusted serves two of them. The second of those
        // starts with three mails already received, so only mails from before onward are counted
        // and checked.
        const size_t before = c.outbox ? c.outbox->Mails().size() : 0;
        const ProgramEnd end = Run(c.args);
        EXPECT_EQ(end.exitCode, std::optional<int>(c.exitCode)) << end.err;
        EXPECT_EQ(RowStates(), c.states);
        EXPECT_EQ(end.err, c.err);
        EXPECT_LT(end.seconds, 15.0);
        if (c.outbox != nullptr) {
            const std::vector<SmtpOutbox::Mail> mails = c.outbox->Mails();
            // Exactly three new mails arrived, and the loop checks that both each mail and its
            // AUTH went over TLS.
            ASSERT_EQ(mails.size(), before + 3);
            for (size_t i = before; i < mails.size(); ++i) {
                EXPECT_TRUE(mails[i].overTls);
                EXPECT_TRUE(mails[i].authOverTls);
            }
        }
    }
}

// Runs that cannot start or stop: exit status 1, one line saying why.
TEST_F(UnattendedRun, RunsThatCannotStartEndWithOne)
{
    // Stands in the settings file as the database port, so the connection to the database is
    // refused.
    scripted::RefusedPort noDatabase;
    const struct {
        const char *name;
        // An empty ini means the settings file is removed and not written again. The final check
        // then expects the file to read back as empty.
        std::string ini; // "" for no settings file
        std::string setting;
        std::string line; // the start of the one standard error line
    } cases[] = {
        {"no_settings_file", "", "",
         "DvkPlxMail: Грешка при началната иницлиялизация.: Липсва файлът с настройки за връзка "},
        {"no_server_in_the_file", "[DBPath]\r\nPort=3050\r\n", "",
         "DvkPlxMail: Грешка при началната иницлиялизация.: Не е зададен сървър (Server) във "},
        {"database_unreachable",
         "[DBPath]\r\nServer=127.0.0.1\r\nPort=" + std::to_string(noDatabase.Port()) + "\r\nPath=" +
             kBlobFormDatabase + "\r\n",
         "", "DvkPlxMail: Грешка при началната иницлиялизация.: "},
        {"bad_port_in_the_stored_settings", m_tables.IniText(), "host=127.0.0.1\r\nport=2x5",
         "DvkPlxMail: Грешка при началната иницлиялизация.: '2x5' is not a valid integer value"},
        {"no_stored_settings_while_mails_wait", m_tables.IniText(), "",
         "DvkPlxMail: Няма настройки за изпращане на писма.: Чакащи писма: 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_tables.Empty();
        // One waiting mail in every case. The no_stored_settings case counts it in its message
        // ("Чакащи писма: 1"), and every case must leave it unmarked.
        m_tables.AddMail({1, 0, "One", "<p>1</p>"});
        if (!c.setting.empty())
            m_tables.AddSetting(1, 18001, QByteArray::fromStdString(c.setting));
        // Cleared first so a file left by the previous case cannot leak into a case that expects
        // none.
        std::filesystem::remove(m_dir.File("DvkPlxMail.ini"));
        if (!c.ini.empty())
            TempDir::Write(m_dir.File("DvkPlxMail.ini"), c.ini);
        const ProgramEnd end = Run();
        EXPECT_EQ(end.exitCode, std::optional<int>(1));
        EXPECT_EQ(std::count(end.err.begin(), end.err.end(), '\n'), 1) << end.err;
        EXPECT_EQ(end.err.substr(0, c.line.size()), c.line) << end.err;
        // Each case ends before the queue is touched: the one mail stays waiting.
        EXPECT_EQ(RowStates(), (States{0}));
        EXPECT_EQ(TempDir::Read(m_dir.File("DvkPlxMail.ini")), c.ini); // never asked, never written
    }
}

TEST_F(UnattendedRun, AWrongCommandLineEndsWith64)
{
    // Each wrong command line gives exit status 64, its own line, then the shared hint line
    // pointing at --help.
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {"unknown_option", {"--unattended", "--quiet"}, "DvkPlxMail: unrecognized option '--quiet'"},
        {"timeout_without_unattended", {"--timeout=5"}, "DvkPlxMail: option '--timeout' needs '--unattended'"},
        {"timeout_not_a_number", {"--unattended", "--timeout=soon"},
         "DvkPlxMail: invalid timeout 'soon': a whole number of seconds from 1 to 86400 is expected"},
        {"unattended_with_debug", {"--unattended", "debug"},
         "DvkPlxMail: '--unattended' cannot be used with DEBUG: the statement window needs a person"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramEnd end = Run(c.args);
        EXPECT_EQ(end.exitCode, std::optional<int>(64));
        EXPECT_EQ(end.err, c.line + "\nTry 'DvkPlxMail --help' for more information.\n");
    }
    // --help and --version need no --unattended. The version text comes from the DVK_VERSION macro
    // the test is built with.
    const ProgramEnd help = Run({"--help"});
    EXPECT_EQ(help.exitCode, std::optional<int>(0));
    EXPECT_NE(help.out.find("--unattended"), std::string::npos);
    const ProgramEnd version = Run({"--version"});
    EXPECT_EQ(version.out, "DvkPlxMail " DVK_VERSION "\n");
}

// Two runs started together against one queue held up by a slow SMTP server:
// the second finds the lock, touches nothing and says so; every mail arrives
// exactly once.
TEST_F(UnattendedRun, TwoRunsTogetherSendEveryMailOnce)
{
    // The delay on each mail keeps the first run busy with its 200 mails while the second run
    // starts.
    SmtpOutbox outbox({QStringLiteral("--delay-ms"), QStringLiteral("10")});
    ASSERT_TRUE(SendThrough(outbox, kSender, kRecivers));
    for (int id = 1; id <= 200; ++id)
        m_tables.AddMail({id, 0, "Mail " + std::to_string(id), "<p>" + std::to_string(id) + "</p>"});

    ProgramEnd first;
    // first is written by the thread and read only after join.
    std::thread firstRun([&] { first = Run(); });
    // The second starts once the first is sending.
    for (int i = 0; i < 500 && outbox.Mails().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The second run starts once the outbox holds a mail, or after 500 polls of 20 ms (10 s) if
    // none arrives. It should then find the first run's lock.
    const ProgramEnd second = Run();
    firstRun.join();

    // Exit status 3 and one fixed line: the second run stops without sending.
    EXPECT_EQ(second.exitCode, std::optional<int>(3));
    EXPECT_EQ(second.err, "DvkPlxMail: Друго стартиране вече изпраща писмата.: Това стартиране приключва, без "
                          "да изпраща.\n");
    EXPECT_EQ(first.exitCode, std::optional<int>(0)) << first.err;
    const std::vector<SmtpOutbox::Mail> mails = outbox.Mails();
    // Everything after the first blank line, the end of the headers, differs between mails because
    // each body holds its own id. So 200 mails with 200 distinct bodies means no mail arrived
    // twice.
    std::set<std::string> bodies;
    for (const SmtpOutbox::Mail &mail : mails)
        bodies.insert(mail.raw.substr(mail.raw.find("\r\n\r\n")));
    EXPECT_EQ(mails.size(), 200u);
    EXPECT_EQ(bodies.size(), 200u);
    const std::vector<QueueRow> rows = m_tables.Rows();
    // Every row is marked, so the first run alone sent and marked the whole queue.
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const QueueRow &r) { return r.isSent == 1; }));
}

} // namespace
