// Whole runs of the mail sender (RunMailSend, as the program calls it):
// the stored mail settings and the queue pass against the local Firebird
// server, mails received by the outbox SMTP server, boxes read through the
// real widgets.
#include "CodePage.h"
#include "DBInit.h"
#include "MessDlgs.h"
#include "ModalDriver.h"
#include "PellaxTables.h"
#include "MtCoderMIME.h"
#include "ScriptedServer.h"
#include "SmtpOutbox.h"
#include "TempDir.h"
#include "uMailSendInit.h"

#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Every box text starts with one of these prefixes, ending in a carriage return. The tests append
// what the program adds after it.
const QString kStartupProblem = QStringLiteral("Грешка при началната иницлиялизация.\r");
const QString kSendProblem = QStringLiteral("Проблем при изпращането на писмо.\r");
const char *const kSender = "pellax@example.com";
// The setting separates recipients with ";". A sent row stores them joined by ", ", as in
// kStoredRecivers, with the quoted display name kept.
const char *const kRecivers = "a@example.com; \"Иван Петров\" <b@example.org>";
const char *const kStoredRecivers = "a@example.com, \"Иван Петров\" <b@example.org>";

using Mail = QueuedMail;
using Row = QueueRow;

// Builds the setting text for the outbox port. The sender can be changed, so a mail shows which
// setting row it was built from.
QByteArray SettingText(int port, const std::string &sender = kSender)
{
    return MailSettingText(port, sender, kRecivers);
}

class QueuePass : public ::testing::Test
{
protected:
    // SetUp moves into the temporary folder because the program reads DvkPlxMail.ini from the
    // working directory. It then points that file at the blob-form database, and a test may switch
    // forms again with UseDatabase.
    void SetUp() override
    {
        m_previous = fs::current_path();
        fs::current_path(m_dir.Path());
        SetApplicationTitle(QString::fromUtf8(kApplicationTitle));
        UseDatabase(kBlobFormDatabase);
    }
    void TearDown() override
    {
        DBManager.reset(); // the run's manager, as the program's end frees it
        m_db.reset();
        fs::current_path(m_previous);
    }

    // The connection settings file and the tables of one database, emptied.
    void UseDatabase(const std::string &path)
    {
        // The ini is rewritten on each switch, so the next RunTheProgram uses these tables. The
        // case loops below call it once per case.
        m_db = std::make_unique<PellaxTables>(path);
        TempDir::Write(m_dir.File("DvkPlxMail.ini"), m_db->IniText());
    }
    void Run(const std::string &sql) { m_db->Run(sql); }
    void AddSetting(int user, int setting, const std::optional<QByteArray> &content)
    {
        m_db->AddSetting(user, setting, content);
    }
    void AddMail(const Mail &mail) { m_db->AddMail(mail); }
    std::vector<Row> Rows() { return m_db->Rows(); }

    // One run of the program's start-up procedure; the boxes it shows are
    // read in order.
    std::vector<ModalDriver::BoxSeen> RunTheProgram(size_t boxes = 0)
    {
        // There is one BoxSeen per expected box. Each step reads the next box into its slot and
        // presses OK, so seen[i] is the i-th box shown. seen is sized before the steps take
        // references into it and is never resized after.
        std::vector<ModalDriver::BoxSeen> seen(boxes);
        std::deque<ModalDriver::Step> steps;
        for (ModalDriver::BoxSeen &box : seen)
            steps.push_back(ModalDriver::ReadBoxAndOk(box));
        ModalDriver driver(steps);
        // RunMailSend runs to its end before the checks. A box beyond the scripted steps lands in
        // Unexpected, and leftover steps mean fewer boxes came than were asked for.
        RunMailSend();
        EXPECT_TRUE(driver.Unexpected().isEmpty()) << driver.Unexpected().join(",").toStdString();
        EXPECT_EQ(driver.StepsLeft(), 0u) << "fewer boxes than expected";
        return seen;
    }

    TempDir m_dir;
    fs::path m_previous;
    std::unique_ptr<PellaxTables> m_db;
};

// The bodies hold a line that is a lone "." and a line starting with ".". The checks expect each
// body back unchanged, with only one CRLF added at the end.
const std::vector<Mail> kThreeMails = {
    {1, 0, "Плащане по договор № 15", "<html>\r\n<p>Уважаеми клиенти,</p>\r\n.\r\n</html>"},
    {2, 0, "Напомняне", "<p>Второ писмо</p>"},
    {3, 0, "Payment due", "<p>Third</p>\r\n.hidden"},
};

// A marked row has IsSent set to 1 and stores the sender and the joined recipients of the setting
// that was used.
Row Sent(int id)
{
    return {id, 1, kSender, kStoredRecivers};
}

// An untouched row keeps the state it was added with (0 by default, or null, or another value) and
// has empty sender and recipients.
Row Waiting(int id, std::optional<int> isSent = 0)
{
    return {id, isSent, "", ""};
}

// Runs the test below once for each column form of the tables, named "blob" and "varchar" by the
// instantiation.
class QueuePassForms : public QueuePass, public ::testing::WithParamInterface<const char *>
{
};

// Three waiting rows arrive as three mails and are marked; rows with another
// state, other users' settings and a second settings row are not used.
TEST_P(QueuePassForms, ThreeWaitingRowsArriveAndAreMarked)
{
    UseDatabase(GetParam());
    SmtpOutbox outbox;
    ASSERT_NE(outbox.Port(), 0) << outbox.Error();
    // Only user 1's first setting row counts. Every mail must come from kSender, not from the
    // other user's sender or from the second row's sender.
    AddSetting(2, 18001, SettingText(outbox.Port(), "user2@example.com"));
    AddSetting(1, 18001, SettingText(outbox.Port()));
    AddSetting(1, 18001, SettingText(outbox.Port(), "second@example.com"));
    for (const Mail &mail : kThreeMails)
        AddMail(mail);
    // Rows with a null state or state 2 are neither sent nor changed, so only state 0 means
    // waiting.
    AddMail({4, std::nullopt, "null", "x"});
    AddMail({5, 2, "two", "x"});

    RunTheProgram();

    EXPECT_EQ(Rows(), (std::vector<Row>{Sent(1), Sent(2), Sent(3), Waiting(4, std::nullopt), Waiting(5, 2)}));
    const std::vector<SmtpOutbox::Mail> mails = outbox.Mails();
    ASSERT_EQ(mails.size(), 3u);
    // The expected subjects are upper case, with Cyrillic written in Latin letters and the "№"
    // kept.
    const char *const subjects[] = {"PLASANE PO DOGOWOR № 15", "NAPOMNQNE", "PAYMENT DUE"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mails[i].mailFrom, kSender);
        EXPECT_EQ(mails[i].rcptTos, (Lines{"a@example.com", "b@example.org"}));
        // Each raw mail is parsed back. The header fields must come in exactly this order, names
        // and addresses must split as shown, and no defects may be found.
        const ReadBackMail read = ReadMailWithPython(mails[i].raw);
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(read.fields, (Lines{"User-Agent", "From", "Subject", "To", "Content-Type", "Date", "X-Priority",
                                      "X-Library"}));
        EXPECT_EQ(read.from, (std::vector<std::pair<std::string, std::string>>{{"Дорвик", kSender}}));
        EXPECT_EQ(read.to, (std::vector<std::pair<std::string, std::string>>{{"", "a@example.com"},
                                                                             {"Иван Петров", "b@example.org"}}));
        EXPECT_EQ(read.subject, subjects[i]);
        EXPECT_EQ(read.body, kThreeMails[i].body + "\r\n");
        EXPECT_EQ(read.defects, Lines{});
    }
}

INSTANTIATE_TEST_SUITE_P(ColumnForms, QueuePassForms, ::testing::Values(kBlobFormDatabase, kVarcharFormDatabase),
                         [](const auto &info) { return info.param == kBlobFormDatabase ? "blob" : "varchar"; });

// The outbox refuses the mail whose body holds "Второ писмо", which is the second one. That gives
// one send box, and row 2 stays waiting, while the third mail is still sent and marked: one
// refusal does not end the pass.
TEST_F(QueuePass, TheSecondOfThreeRefusedShowsOneBoxAndStaysWaiting)
{
    SmtpOutbox outbox({QStringLiteral("--refuse"), QStringLiteral("Второ писмо")});
    ASSERT_NE(outbox.Port(), 0) << outbox.Error();
    AddSetting(1, 18001, SettingText(outbox.Port()));
    for (const Mail &mail : kThreeMails)
        AddMail(mail);

    const auto boxes = RunTheProgram(1);
    EXPECT_EQ(boxes[0].text, kSendProblem + QStringLiteral("Refused by the test outbox\r\n"));
    EXPECT_EQ(Rows(), (std::vector<Row>{Sent(1), Waiting(2), Sent(3)}));
    EXPECT_EQ(outbox.Mails().size(), 2u);
}

// Connecting to RefusedPort fails, and each of the three mails tries on its own. That gives three
// identical boxes, and no row is marked.
TEST_F(QueuePass, ADownSmtpServerShowsOneBoxPerMailAndMarksNothing)
{
    scripted::RefusedPort down;
    AddSetting(1, 18001, SettingText(down.Port()));
    for (const Mail &mail : kThreeMails)
        AddMail(mail);

    for (const ModalDriver::BoxSeen &box : RunTheProgram(3))
        EXPECT_EQ(box.text, kSendProblem + QStringLiteral("Socket Error # 10061\r\nConnection refused."));
    EXPECT_EQ(Rows(), (std::vector<Row>{Waiting(1), Waiting(2), Waiting(3)}));
}

// No mail settings: nothing is sent, and a box says how many mails wait
// when any do.
TEST_F(QueuePass, WithoutMailSettingsMailsWait)
{
    // The four cases pair a setting row with a null blob, or no row, with waiting mails or none.
    // Each case empties both tables first, so earlier rows cannot leak in.
    const struct {
        const char *name;
        bool settingRow; // a row with a NULL bs_blob, or none
        bool mailsWait;
    } cases[] = {
        {"no_row_mails_wait", false, true},
        {"null_blob_mails_wait", true, true},
        {"no_row_nothing_waits", false, false},
        {"null_blob_nothing_waits", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Run("delete from MAILMESSAGES");
        Run("delete from blobsettings");
        if (c.settingRow)
            AddSetting(1, 18001, std::nullopt);
        if (c.mailsWait)
            for (const Mail &mail : kThreeMails)
                AddMail(mail);
        // Row 9 is already sent and is not counted as waiting, so the box says 3, not 4, and row 9
        // stays as it was.
        AddMail({9, 1, "sent before", "x"});
        // With nothing waiting, the run must show no box at all.
        const auto boxes = RunTheProgram(c.mailsWait ? 1 : 0);
        if (c.mailsWait) {
            EXPECT_EQ(boxes[0].text, QStringLiteral("Няма настройки за изпращане на писма.\rЧакащи писма: 3"));
            EXPECT_EQ(Rows(), (std::vector<Row>{Waiting(1), Waiting(2), Waiting(3), Waiting(9, 1)}));
        }
    }
}

// Failures before the pass: one start-up box, nothing sent.
TEST_F(QueuePass, StartUpFailuresShowTheStartUpBoxAndSendNothing)
{
    // One outbox serves every case, and at the end it must have received nothing from any of them.
    SmtpOutbox outbox;
    ASSERT_NE(outbox.Port(), 0) << outbox.Error();
    const std::string port = std::to_string(outbox.Port());
    const struct {
        const char *name;
        std::string database;
        std::string setting;
        QString text; // the box text after the start-up text; a trailing "*" matches any rest
    } cases[] = {
        {"port_not_a_number", kBlobFormDatabase, "host=127.0.0.1\r\nport=25a\r\nsender=a@b.c\r\nrecivers=d@e.f",
         QStringLiteral("'25a' is not a valid integer value")},
        {"port_missing", kBlobFormDatabase, "host=127.0.0.1\r\nsender=a@b.c\r\nrecivers=d@e.f",
         QStringLiteral("'' is not a valid integer value")},
        {"port_after_a_nul", kBlobFormDatabase, std::string("host=127.0.0.1\r\nsender=a@b.c\r\n\0port=", 38) + port,
         QStringLiteral("'' is not a valid integer value")},
        {"blanks_around_the_equals_sign", kBlobFormDatabase, "host=127.0.0.1\r\nport = " + port,
         QStringLiteral("'' is not a valid integer value")},
        {"no_column_mm_userid", kNoUserIdDatabase, "host=127.0.0.1\r\nport=" + port + "\r\nrecivers=d@e.f",
         QStringLiteral("Не е намерено поле MM_USERID в активната заявка!!!")},
    };
    // The case "no_column_mm_userid" switches to a database whose queue lacks MM_USERID. That
    // failure is reported by the start-up box as well.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UseDatabase(c.database);
        AddSetting(1, 18001, QByteArray::fromStdString(c.setting));
        AddMail(kThreeMails[0]);
        const auto boxes = RunTheProgram(1);
        EXPECT_EQ(boxes[0].text, kStartupProblem + c.text);
        EXPECT_EQ(Rows(), (std::vector<Row>{Waiting(1)}));
    }
    EXPECT_TRUE(outbox.Mails().empty());
}

// The cases are a path with no database behind it and a port where connecting fails. The server's
// message is not fixed, so the test checks only the prefix and that more than ten characters
// follow it.
TEST_F(QueuePass, ADatabaseThatCannotBeReachedShowsTheServersMessage)
{
    scripted::RefusedPort noServer;
    const struct {
        const char *name;
        std::string ini;
    } cases[] = {
        {"wrong_path", "[DBPath]\r\nServer=127.0.0.1\r\nPort=3050\r\nPath=/nowhere/pellax.fdb\r\n"},
        {"no_server", "[DBPath]\r\nServer=127.0.0.1\r\nPort=" + std::to_string(noServer.Port()) +
                          "\r\nPath=/var/lib/firebird/3.0/data/dvk_test.fdb\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the ini is written here, with no tables or setting rows, so the run fails while
        // connecting.
        TempDir::Write(m_dir.File("DvkPlxMail.ini"), c.ini);
        const auto boxes = RunTheProgram(1);
        EXPECT_TRUE(boxes[0].text.startsWith(kStartupProblem)) << boxes[0].text.toStdString();
        EXPECT_GT(boxes[0].text.size(), kStartupProblem.size() + 10) << boxes[0].text.toStdString();
    }
}

// Settings and rows that are odd or hostile: no crash, clear errors, no row
// marked that the server did not take.
TEST_F(QueuePass, OddSettingsAndBodies)
{
    SmtpOutbox outbox;
    ASSERT_NE(outbox.Port(), 0) << outbox.Error();
    const std::string port = std::to_string(outbox.Port());
    // A fixed seed makes the 4096 noise bytes the same each run. They hold no usable port line, so
    // start-up fails at the port conversion.
    std::mt19937 random(18001);
    std::string noise(4096, '\0');
    for (char &c : noise)
        c = static_cast<char>(random() & 0xFF);
    // Over a megabyte of unknown names follows the real lines, so the size of a setting alone must
    // not stop the run.
    std::string megabyte;
    while (megabyte.size() < 1024 * 1024)
        megabyte += "junk=" + std::string(70, 'j') + "\r\n";
    // Every byte value Windows-1251 holds as text, but line breaks.
    std::string everyByte = "\t";
    // From 0x20 to 0xFF less one value, plus the tab, everyByte has 1 + 223 = 224 bytes. Their
    // UTF-8 text is the body that must arrive unchanged.
    for (int b = 0x20; b <= 0xFF; ++b)
        if (b != 0x98)
            everyByte += static_cast<char>(b);
    const std::string everyCharacter = Win1251ToUtf8(everyByte);
    const struct {
        const char *name;
        std::string setting; // Windows-1251 bytes
        std::string body;
        std::string storedSender, storedRecivers; // empty: not sent
        QString startupText = QString();          // a start-up box instead of mails
        QString sendBox = QString();              // the send box of a mail the server refused
    } cases[] = {
        {"random_bytes", noise, "<p>x</p>", "", "", QStringLiteral("'' is not a valid integer value")},
        {"a_megabyte", "port=" + port + "\r\nhost=127.0.0.1\r\nsender=a@example.com\r\nrecivers=b@example.org\r\n" +
                           megabyte,
         "<p>x</p>", "a@example.com", "b@example.org"},
        {"no_line_break_at_the_end", "host=127.0.0.1\r\nsender=a@example.com\r\nrecivers=b@example.org\r\nport=" + port,
         ".\r\n..\r\n.start", "a@example.com", "b@example.org"},
        {"cyrillic_recipient_names_any_letter_case_and_line_break",
         Utf8ToWin1251("HOST=127.0.0.1\nPort=" + port + "\nSender=a@example.com\rRecivers=Иван <ivan@example.org>"),
         everyCharacter, "a@example.com", "\"Иван\" <ivan@example.org>"},
        // The server decides on an address it cannot take: the mail waits.
        {"cyrillic_sender",
         Utf8ToWin1251("host=127.0.0.1\r\nport=" + port + "\r\nsender=дорвик@example.com\r\nrecivers=b@example.org"),
         "<p>x</p>", "", "", QString(), QStringLiteral("Error: strict ASCII mode\r\n")},
        // A list read only in part would send to fewer people than it names,
        // and without the message's charset: the run does not start.
        {"recipients_the_parser_refuses",
         "host=127.0.0.1\r\nport=" + port + "\r\nsender=a@example.com\r\nrecivers=c@example.org, <d@example.org>@e",
         "<p>x</p>", "", "",
         QStringLiteral("Настройката за поща recivers не може да бъде прочетена: @ Outside address")},
        {"no_recipients", "host=127.0.0.1\r\nport=" + port + "\r\nsender=a@example.com\r\nrecivers= ; ,",
         "<p>x</p>", "", "", QStringLiteral("Настройката за поща recivers не съдържа нито един адрес.")},
        {"port_out_of_range", "host=127.0.0.1\r\nport=99999\r\nsender=a@example.com\r\nrecivers=b@example.org",
         "<p>x</p>", "", "",
         QStringLiteral("Портът 99999 (port в настройките за поща) е извън обхвата 1..65535.")},
    };
    // Each case empties both tables, so only mail 1 and this case's setting exist. before counts
    // the mails of earlier cases, because the outbox is shared.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Run("delete from MAILMESSAGES");
        Run("delete from blobsettings");
        AddSetting(1, 18001, QByteArray::fromStdString(c.setting));
        AddMail({1, 0, "Тест", c.body});
        const size_t before = outbox.Mails().size();
        const bool startupFails = !c.startupText.isEmpty();
        const bool refused = !c.sendBox.isEmpty();
        // A failing case expects exactly one box: the send box if the server refused the mail,
        // otherwise the start-up box. Either way row 1 stays waiting and the outbox gains nothing.
        const auto boxes = RunTheProgram(startupFails || refused ? 1 : 0);
        if (startupFails || refused) {
            EXPECT_EQ(boxes.back().text, (refused ? kSendProblem + c.sendBox : kStartupProblem + c.startupText));
            EXPECT_EQ(Rows(), (std::vector<Row>{Waiting(1)}));
            EXPECT_EQ(outbox.Mails().size(), before);
            continue;
        }
        // A sent row stores the sender and recipients as read from the setting. In the Cyrillic
        // case the display name gains quotes.
        EXPECT_EQ(Rows(), (std::vector<Row>{{1, 1, c.storedSender, c.storedRecivers}}));
        const std::vector<SmtpOutbox::Mail> mails = outbox.Mails();
        ASSERT_EQ(mails.size(), before + 1);
        const ReadBackMail read = ReadMailWithPython(mails.back().raw);
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(read.body, c.body + "\r\n");
    }
}

// A subject from the database cannot add a header line of its own.
TEST_F(QueuePass, ASubjectWithALineBreakCannotAddAHeader)
{
    SmtpOutbox outbox;
    ASSERT_NE(outbox.Port(), 0) << outbox.Error();
    AddSetting(1, 18001, SettingText(outbox.Port()));
    // The subject tries to start a Bcc line. The mail must still go only to the setting's two
    // recipients, and the line break must end up inside the upper-case subject, not as a field of
    // its own.
    AddMail({1, 0, "Hi\r\nBcc: x@example.com", "<p>x</p>"});
    RunTheProgram();
    const std::vector<SmtpOutbox::Mail> mails = outbox.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcptTos, (Lines{"a@example.com", "b@example.org"}));
    const ReadBackMail read = ReadMailWithPython(mails[0].raw);
    EXPECT_EQ(std::count(read.fields.begin(), read.fields.end(), "Bcc"), 0);
    EXPECT_EQ(read.subject, "HI BCC: X@EXAMPLE.COM");
}

// The select's result stays open while the updates run on the same
// connection: every waiting row is sent once and marked once.
TEST_F(QueuePass, EveryRowOfALongQueueIsSentOnceAndMarked)
{
    // There are 120 rows, so many waiting rows are still being fetched while the updates of
    // earlier rows run on the same connection.
    SmtpOutbox outbox;
    ASSERT_NE(outbox.Port(), 0) << outbox.Error();
    AddSetting(1, 18001, SettingText(outbox.Port()));
    std::vector<Row> expected;
    for (int id = 1; id <= 120; ++id) {
        AddMail({id, 0, "Mail " + std::to_string(id), "<p>" + std::to_string(id) + "</p>"});
        expected.push_back(Sent(id));
    }
    RunTheProgram();
    EXPECT_EQ(Rows(), expected);
    std::vector<std::string> subjects;
    for (const SmtpOutbox::Mail &mail : outbox.Mails())
        subjects.push_back(ReadMailWithPython(mail.raw).subject);
    // After sorting, adjacent_find finds any subject that appears twice. Together with the count
    // of 120, that shows each id went exactly once.
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(std::adjacent_find(subjects.begin(), subjects.end()), subjects.end()) << "a mail went twice";
    EXPECT_EQ(subjects.size(), 120u);
}

} // namespace
