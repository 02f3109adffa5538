// Whole runs of the real binary where an ordinary event could send a mail
// twice or hold a run: a stop signal in the middle of a pass, a mark the
// database refuses, a row another transaction holds, several runs on one
// queue, a server that trickles its reply or takes long to take a mail; and
// the inputs that must stop a run with a clear word instead.
#include "PellaxTables.h"
#include "ProgramRunner.h"
#include "QueueRunFixture.h"
#include "ScriptedServer.h"
#include "SmtpOutbox.h"
#include "TempDir.h"

#include <QStringList>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const char *const kSender = "pellax@example.com";
const char *const kRecivers = "a@example.com";

class NeverTwice : public QueueRunFixture
{
protected:
    ProgramOptions Options(const std::string &pidFile = std::string())
    {
        ProgramOptions options;
        options.capture = true;
        options.noDisplay = true;
        options.pidFile = pidFile;
        return options;
    }
    ProgramEnd Run(std::vector<std::string> args = {"--unattended"}) { return RunProgramWith(m_dir.Path(), args, Options()); }

    // Mails "M01" to "Mnn" (their subjects travel as they are).
    void Queue(int count)
    {
        for (int id = 1; id <= count; ++id) {
            const std::string name = (id < 10 ? "M0" : "M") + std::to_string(id);
            m_tables.AddMail({id, 0, name, "<p>" + name + "</p>"});
        }
    }
    std::vector<std::optional<int>> RowStates()
    {
        std::vector<std::optional<int>> states;
        for (const QueueRow &row : m_tables.Rows())
            states.push_back(row.isSent);
        return states;
    }
};

// SIGTERM and SIGINT in the middle of a pass, ten runs in turn: each ends
// with status 1 after its mail in flight, which is marked; no mail goes out
// twice, and a last run sends the rest.
TEST_F(NeverTwice, AStopSignalEndsThePassAfterTheMailInFlight)
{
    SmtpOutbox outbox({QStringLiteral("--delay-ms"), QStringLiteral("150")});
    ASSERT_TRUE(SendThrough(outbox, kSender, kRecivers));
    Queue(40);
    const std::string pidFile = m_dir.File("program.pid");
    for (int run = 0; run < 10; ++run) {
        const int signal = run % 2 == 0 ? SIGTERM : SIGINT;
        SCOPED_TRACE(run);
        fs::remove(pidFile);
        const size_t before = outbox.Mails().size();
        ProgramEnd end;
        std::thread program([&] { end = RunProgramWith(m_dir.Path(), {"--unattended"}, Options(pidFile)); });
        // Once a mail of this run has arrived, the next is in flight.
        for (int i = 0; i < 500 && outbox.Mails().size() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pid_t pid = 0;
        std::ifstream(pidFile) >> pid;
        ASSERT_GT(pid, 0);
        kill(pid, signal);
        program.join();
        EXPECT_EQ(end.signal, 0) << "the run crashed";
        EXPECT_EQ(end.exitCode, std::optional<int>(1));
        const int sent = static_cast<int>(outbox.Mails().size() - before);
        EXPECT_THAT(end.err, HasSubstr(std::string("DvkPlxMail: stopped by ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                                       " after " + std::to_string(sent) + " mail"));
        EXPECT_EQ(Marked(), static_cast<int>(outbox.Mails().size())) << "a mail that went out is not marked";
    }
    const ProgramEnd last = Run();
    EXPECT_EQ(last.exitCode, std::optional<int>(0)) << last.err;
    const std::map<std::string, int> counts = SubjectCounts(outbox);
    EXPECT_EQ(counts.size(), 40u);
    for (const auto &[subject, count] : counts)
        EXPECT_EQ(count, 1) << subject << " went out " << count << " times";
    EXPECT_EQ(Marked(), 40);
}

// A mark the database refuses: the mail goes out once over three runs, the
// mails behind it go out and are marked, and every run says so; once the
// database takes the mark, a run marks the mail without sending it.
TEST_F(NeverTwice, AMarkTheDatabaseRefusesSendsTheMailOnce)
{
    SmtpOutbox outbox;
    ASSERT_TRUE(SendThrough(outbox, kSender, kRecivers));
    Queue(3);
    m_tables.Run("update MAILMESSAGES set MM_USERID = 'refuse-mark' where MM_ID = 2");
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const ProgramEnd end = Run();
        EXPECT_EQ(end.exitCode, std::optional<int>(2));
        EXPECT_THAT(end.err, StartsWith("DvkPlxMail: Писмо MM_ID 2 е изпратено, но базата данни отказва да го "
                                        "отбележи като изпратено.: "));
        EXPECT_THAT(end.err, HasSubstr("The test database refuses to mark this mail"));
        EXPECT_EQ(std::count(end.err.begin(), end.err.end(), '\n'), 1) << end.err;
        EXPECT_EQ(outbox.Mails().size(), 3u);
        EXPECT_EQ(RowStates(), (std::vector<std::optional<int>>{1, 0, 1}));
    }
    EXPECT_THAT(TempDir::Read(m_dir.File("DvkPlxMail.journal")), StartsWith("sent\t2\t"));

    m_tables.Run("update MAILMESSAGES set MM_USERID = NULL where MM_ID = 2");
    const ProgramEnd end = Run();
    EXPECT_EQ(end.exitCode, std::optional<int>(0)) << end.err;
    EXPECT_EQ(outbox.Mails().size(), 3u);
    EXPECT_EQ(m_tables.Rows()[1], (QueueRow{2, 1, kSender, kRecivers}));
    EXPECT_EQ(TempDir::Read(m_dir.File("DvkPlxMail.journal")), "");
}

// A row that another user's open transaction holds: the run skips it without
// waiting, says so with --verbose and ends with 0; once it is free, the next
// run sends it, once.
TEST_F(NeverTwice, ARowAnotherTransactionHoldsIsSkippedWithoutWaiting)
{
    SmtpOutbox outbox;
    ASSERT_TRUE(SendThrough(outbox, kSender, kRecivers));
    Queue(3);
    {
        const HeldRow held(kBlobFormDatabase, 2);
        const ProgramEnd end = Run({"--unattended", "--timeout=2", "--verbose"});
        EXPECT_EQ(end.exitCode, std::optional<int>(0)) << end.err;
        EXPECT_EQ(end.out, "MM_ID 1: sent\nMM_ID 2: taken by another run\nMM_ID 3: sent\n"
                           "2 sent, 0 not sent, 1 taken by another run\n");
        EXPECT_LT(end.seconds, 10.0);
        EXPECT_EQ(RowStates(), (std::vector<std::optional<int>>{1, 0, 1}));
    }
    const ProgramEnd end = Run();
    EXPECT_EQ(end.exitCode, std::optional<int>(0)) << end.err;
    EXPECT_EQ(SubjectCounts(outbox), (std::map<std::string, int>{{"M01", 1}, {"M02", 1}, {"M03", 1}}));
}

// Three runs in three folders at once on one queue: every mail exactly once,
// every row marked, every run ends with 0.
TEST_F(NeverTwice, ThreeRunsInThreeFoldersSendEveryMailOnce)
{
    SmtpOutbox outbox;
    ASSERT_TRUE(SendThrough(outbox, kSender, kRecivers));
    Queue(90);
    std::vector<TempDir> folders(3);
    std::vector<ProgramEnd> ends(3);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < folders.size(); ++i) {
        TempDir::Write(folders[i].File("DvkPlxMail.ini"), m_tables.IniText());
        runs.emplace_back([&, i] { ends[i] = RunProgramWith(folders[i].Path(), {"--unattended"}, Options()); });
    }
    for (std::thread &run : runs)
        run.join();
    for (const ProgramEnd &end : ends)
        EXPECT_EQ(end.exitCode, std::optional<int>(0)) << end.err;
    const std::map<std::string, int> counts = SubjectCounts(outbox);
    EXPECT_EQ(counts.size(), 90u);
    for (const auto &[subject, count] : counts)
        EXPECT_EQ(count, 1) << subject << " went out " << count << " times";
    EXPECT_EQ(Marked(), 90);
}

// The journal of an earlier run: its mail of this database is marked without
// being sent; a record of another database stays.
TEST_F(NeverTwice, AJournalledMailIsMarkedNotSent)
{
    SmtpOutbox outbox;
    ASSERT_TRUE(SendThrough(outbox, kSender, kRecivers));
    Queue(3);
    const std::string other = "sent\t2\t127.0.0.1/3050:/elsewhere.fdb\tx@example.com\ty@example.com\n";
    TempDir::Write(m_dir.File("DvkPlxMail.journal"),
                   other + "sent\t2\t127.0.0.1/3050:" + std::string(kBlobFormDatabase) +
                       "\tarchive@example.com\tIvan <ivan@example.org>\n");
    const ProgramEnd end = Run();
    EXPECT_EQ(end.exitCode, std::optional<int>(0)) << end.err;
    EXPECT_EQ(SubjectCounts(outbox), (std::map<std::string, int>{{"M01", 1}, {"M03", 1}}));
    EXPECT_EQ(m_tables.Rows()[1], (QueueRow{2, 1, "archive@example.com", "Ivan <ivan@example.org>"}));
    EXPECT_EQ(TempDir::Read(m_dir.File("DvkPlxMail.journal")), other);
}

// Time limits of an unattended run: a reply that trickles in a byte a second
// is bounded as a whole by --timeout; the reply to the end of a mail's data
// may take longer than --timeout, and the mail is then sent once.
TEST_F(NeverTwice, RepliesAreBoundedAsAWholeAndTheEndOfDataWaitsLonger)
{
    std::vector<scripted::Step> trickle;
    for (const char c : std::string("220 a greeting that takes twenty seconds\r\n")) {
        trickle.push_back(scripted::Send(std::string(1, c)));
        trickle.push_back(scripted::Wait(500));
    }
    scripted::ScriptedServer trickling(trickle);
    m_tables.AddSetting(1, 18001, MailSettingText(trickling.Port(), kSender, kRecivers));
    m_tables.AddMail({1, 0, "M01", "<p>1</p>"});
    ProgramEnd end = Run({"--unattended", "--timeout=2"});
    EXPECT_EQ(end.exitCode, std::optional<int>(2));
    EXPECT_EQ(end.err, "DvkPlxMail: Проблем при изпращането на писмо.: Read Timeout\n");
    EXPECT_LT(end.seconds, 8.0) << "the trickling reply held the run";

    SmtpOutbox slow({QStringLiteral("--delay-ms"), QStringLiteral("4000")});
    ASSERT_TRUE(SendThrough(slow, kSender, kRecivers));
    end = Run({"--unattended", "--timeout=2"});
    EXPECT_EQ(end.exitCode, std::optional<int>(0)) << end.err;
    EXPECT_GE(end.seconds, 4.0);
    EXPECT_EQ(slow.Mails().size(), 1u);
    EXPECT_EQ(RowStates(), (std::vector<std::optional<int>>{1}));
}

// A database whose text columns have the character set NONE, holding
// Windows-1251 bytes: the mail reads right; a text that is no Windows-1251
// fails its mail with a clear word, and the mail waits.
TEST_F(NeverTwice, TextsOfALegacyDatabaseReadRight)
{
    PellaxTables legacy("/var/lib/firebird/3.0/data/dvk_mail_none.fdb");
    TempDir::Write(m_dir.File("DvkPlxMail.ini"), legacy.IniText());
    SmtpOutbox outbox;
    ASSERT_NE(outbox.Port(), 0) << outbox.Error();
    legacy.AddSetting(1, 18001, MailSettingText(outbox.Port(), kSender, kRecivers));
    // "Плащане" and "<p>Уважаеми клиенти</p>"; then a subject with 0x98.
    legacy.Run("insert into MAILMESSAGES (MM_ID, MM_ISSENT, MM_SUBJECT, MM_MASSAGE) values (1, 0, x'cfebe0f9e0ede5', "
               "CAST(x'3c703ed3e2e0e6e0e5ece820eaebe8e5edf2e83c2f703e' AS BLOB SUB_TYPE TEXT CHARACTER SET NONE))");
    legacy.Run("insert into MAILMESSAGES (MM_ID, MM_ISSENT, MM_SUBJECT, MM_MASSAGE) values (2, 0, x'41984142', "
               "CAST(x'3c703e' AS BLOB SUB_TYPE TEXT CHARACTER SET NONE))");
    const ProgramEnd end = Run();
    EXPECT_EQ(end.exitCode, std::optional<int>(2));
    EXPECT_THAT(end.err, StartsWith("DvkPlxMail: Проблем при изпращането на писмо.: The text of field MM_SUBJECT "
                                    "is neither UTF-8 nor Windows-1251"));
    const std::vector<SmtpOutbox::Mail> mails = outbox.Mails();
    ASSERT_EQ(mails.size(), 1u);
    const ReadBackMail read = ReadMailWithPython(mails[0].raw);
    EXPECT_EQ(read.subject, "PLASANE");
    EXPECT_EQ(read.body, "<p>Уважаеми клиенти</p>\r\n");
    const std::vector<QueueRow> rows = legacy.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].isSent, 1);
    EXPECT_EQ(rows[1].isSent, 0);
}

// Inputs that stop a run before any mail, each with its one clear line.
TEST_F(NeverTwice, InputsThatStopTheRunSayWhatIsWrong)
{
    // Refuses the sender with a reply that holds a NUL byte.
    scripted::ScriptedServer nul({scripted::Send("220 hi\r\n"), scripted::Wait(300), scripted::Send("250 ok\r\n"),
                                  scripted::SkipTo("RSET"), scripted::Send("250 ok\r\n"),
                                  scripted::Expect(std::string("MAIL FROM:<") + kSender + ">"),
                                  scripted::Send(std::string("550 bad\0byte\r\n", 15)), scripted::WaitForClose(3000)});
    const struct {
        const char *name;
        std::function<void()> prepare;
        int exitCode;
        std::string line; // the start of the standard error text
    } cases[] = {
        {"lock_file_is_a_symbolic_link",
         [&] { fs::create_symlink(m_dir.File("planted/target"), m_dir.File("DvkPlxMail.lock")); }, 1,
         "DvkPlxMail: Грешка при началната иницлиялизация.: The lock file " + m_dir.File("DvkPlxMail.lock") +
             " is a symbolic link; the run does not follow it"},
        {"settings_file_is_a_folder",
         [&] {
             fs::remove(m_dir.File("DvkPlxMail.ini"));
             fs::create_directory(m_dir.File("DvkPlxMail.ini"));
         },
         1,
         "DvkPlxMail: Грешка при началната иницлиялизация.: Файлът с настройки за връзка не е обикновен файл: " +
             m_dir.File("DvkPlxMail.ini")},
        {"database_port_out_of_range",
         [&] { TempDir::Write(m_dir.File("DvkPlxMail.ini"), "[DBPath]\r\nServer=127.0.0.1\r\nPort=99999\r\nPath=x\r\n"); },
         1, "DvkPlxMail: Грешка при началната иницлиялизация.: Портът 99999 (Port в DvkPlxMail.ini) е извън обхвата"},
        {"database_port_no_number",
         [&] { TempDir::Write(m_dir.File("DvkPlxMail.ini"), "[DBPath]\r\nServer=127.0.0.1\r\nPort=30x\r\nPath=x\r\n"); },
         1,
         "DvkPlxMail: Грешка при началната иницлиялизация.: '30x' is not a valid integer value (Port в DvkPlxMail.ini)"},
        {"stored_port_no_number",
         [&] { m_tables.AddSetting(1, 18001, QByteArray("host=127.0.0.1\r\nport=2x5\r\nrecivers=a@b.c")); }, 1,
         "DvkPlxMail: Грешка при началната иницлиялизация.: '2x5' is not a valid integer value (port в настройките "
         "за поща)"},
        {"no_recipients",
         [&] { m_tables.AddSetting(1, 18001, MailSettingText(25, kSender, "")); }, 1,
         "DvkPlxMail: Грешка при началната иницлиялизация.: Настройката за поща recivers не съдържа нито един адрес."},
        // A NUL byte in a server's reply is shown, not the end of the line.
        {"nul_in_a_reply",
         [&] {
             m_tables.AddSetting(1, 18001, MailSettingText(nul.Port(), kSender, kRecivers));
             m_tables.AddMail({1, 0, "M01", "<p>1</p>"});
         },
         2, "DvkPlxMail: Проблем при изпращането на писмо.: bad\\0byte\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir.File("DvkPlxMail.ini"));
        fs::remove_all(m_dir.File("DvkPlxMail.lock"));
        TempDir::Write(m_dir.File("DvkPlxMail.ini"), m_tables.IniText());
        m_tables.Empty();
        c.prepare();
        const ProgramEnd end = Run();
        EXPECT_EQ(end.exitCode, std::optional<int>(c.exitCode)) << end.err;
        EXPECT_THAT(end.err, StartsWith(c.line));
        EXPECT_EQ(std::count(end.err.begin(), end.err.end(), '\n'), 1) << end.err;
    }
    EXPECT_FALSE(fs::exists(m_dir.File("planted/target")));
}

} // namespace
