// Whole runs of the binary with fast delivery (several sessions, several
// mails a session) against the outbox server: every mail once and marked,
// also when the run is killed in the middle and the next run goes on; and
// the progress window of an interactive run on a real display.
#include "PellaxTables.h"
#include "ProgramRunner.h"
#include "QueueRunFixture.h"
#include "ScopedEnv.h"
#include "SmtpOutbox.h"
#include "TempDir.h"
#include "VirtualDisplay.h"

#include <QStringList>
#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *const kSender = "pellax@example.com";
const char *const kRecivers = "a@example.com, b@example.org";

class FastDelivery : public QueueRunFixture
{
protected:
    void Configure(const SmtpOutbox &outbox, const std::string &extra)
    {
        ASSERT_NE(outbox.Port(), 0) << outbox.Error();
        m_tables.Run("delete from blobsettings");
        m_tables.AddSetting(1, 18001, MailSettingText(outbox.Port(), kSender, kRecivers).append(extra.c_str()));
    }
    void Queue(int count)
    {
        for (int id = 1; id <= count; ++id)
            m_tables.AddMail({id, 0, "M" + std::to_string(1000 + id), "<p>" + std::to_string(id) + "</p>"});
    }
    ProgramEnd Run(const std::vector<std::string> &args, const std::string &pidFile = std::string())
    {
        ProgramOptions options;
        options.capture = true;
        options.noDisplay = true;
        options.pidFile = pidFile;
        return RunProgramWith(m_dir.Path(), args, options);
    }
};

// Several sessions, each carrying several mails: every mail once, every row
// marked with its sender and recipients, the verbose count as always.
TEST_F(FastDelivery, EveryMailOnceAndMarked)
{
    SmtpOutbox outbox;
    Configure(outbox, "sessions=4\r\nmailspersession=7\r\n");
    Queue(50);
    const ProgramEnd end = Run({"--unattended", "--verbose"});
    EXPECT_EQ(end.exitCode, std::optional<int>(0)) << end.err;
    EXPECT_EQ(end.err, "");
    EXPECT_THAT(end.out, ::testing::EndsWith("50 sent, 0 not sent\n"));
    const std::map<std::string, int> counts = SubjectCounts(outbox);
    EXPECT_EQ(counts.size(), 50u);
    for (const auto &[subject, count] : counts)
        EXPECT_EQ(count, 1) << subject;
    for (const QueueRow &row : m_tables.Rows())
        EXPECT_EQ(row, (QueueRow{row.id, 1, kSender, kRecivers}));
    for (const SmtpOutbox::Mail &mail : outbox.Mails())
        EXPECT_EQ(mail.rcptTos, (std::vector<std::string>{"a@example.com", "b@example.org"}));
}

// A refused mail fails alone and waits; the others of its session go on.
TEST_F(FastDelivery, ARefusedMailFailsAloneAndWaits)
{
    SmtpOutbox outbox({QStringLiteral("--refuse"), QStringLiteral("<p>7</p>")});
    Configure(outbox, "sessions=3\r\nmailspersession=100\r\n");
    Queue(12);
    const ProgramEnd end = Run({"--unattended"});
    EXPECT_EQ(end.exitCode, std::optional<int>(2));
    EXPECT_EQ(end.err, "DvkPlxMail: Проблем при изпращането на писмо.: Refused by the test outbox\n");
    EXPECT_EQ(outbox.Mails().size(), 11u);
    EXPECT_EQ(Marked(), 11);
    EXPECT_EQ(m_tables.Rows()[6].isSent, 0);
}

// A run killed in the middle: every mail the server took is marked but for
// the mails in flight (at most two a session), and the next run sends the
// rest; nothing goes out twice beyond those in flight.
TEST_F(FastDelivery, AKilledRunAndTheNextSendEveryMail)
{
    const std::string pidFile = m_dir.File("program.pid");
    Queue(60);
    std::map<std::string, int> first;
    {
        SmtpOutbox outbox({QStringLiteral("--kill-after"), QStringLiteral("25"), QStringLiteral("--kill-pid-file"),
                           QString::fromStdString(pidFile)});
        Configure(outbox, "sessions=4\r\nmailspersession=10\r\n");
        const ProgramEnd end = Run({"--unattended"}, pidFile);
        EXPECT_EQ(end.signal, SIGKILL);
        first = SubjectCounts(outbox);
        EXPECT_GE(first.size(), 25u);
        EXPECT_GE(Marked(), static_cast<int>(first.size()) - 8) << "more unmarked than mails in flight";
    }
    SmtpOutbox outbox;
    Configure(outbox, "sessions=4\r\nmailspersession=10\r\n");
    const ProgramEnd end = Run({"--unattended"});
    EXPECT_EQ(end.exitCode, std::optional<int>(0)) << end.err;
    std::map<std::string, int> all = first;
    int twice = 0;
    for (const auto &[subject, count] : SubjectCounts(outbox))
        twice += (all[subject] += count) > 1 ? 1 : 0;
    EXPECT_EQ(all.size(), 60u);
    EXPECT_LE(twice, 8) << "more mails twice than were in flight";
    EXPECT_EQ(Marked(), 60);
}

// On a real display: a pass that runs for more than 2 seconds shows its
// progress window; Cancel starts no new mail, the mails in flight end and
// are marked, and the run ends as a normal end.
TEST_F(FastDelivery, TheProgressWindowAppearsAndCancelEndsThePassCleanly)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.Display().isEmpty()) << "Xvfb did not start";
    SmtpOutbox outbox({QStringLiteral("--delay-ms"), QStringLiteral("250")});
    Configure(outbox, "sessions=2\r\nmailspersession=50\r\n");
    Queue(60);
    ProgramEnd end;
    std::thread program([&] {
        ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
        const std::string name = display.Display().toStdString();
        ScopedEnv x("DISPLAY", name.c_str());
        end = RunProgramIn(m_dir.Path(), {}, std::chrono::seconds(60));
    });
    const auto shown = std::chrono::steady_clock::now();
    const QString window = display.WaitForWindow(QStringLiteral("^Dorvik Pellax Mail Sender$"));
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
    if (!window.isEmpty())
        display.Keys(window, {QStringLiteral("Escape")});
    program.join();
    ASSERT_FALSE(window.isEmpty()) << "no progress window";
    EXPECT_GE(after, 1.5) << "the window came before the pass had run for 2 seconds";
    EXPECT_EQ(end.exitCode, std::optional<int>(0));
    const std::map<std::string, int> counts = SubjectCounts(outbox);
    EXPECT_LT(counts.size(), 60u) << "Cancel started no new mail";
    for (const auto &[subject, count] : counts)
        EXPECT_EQ(count, 1) << subject;
    EXPECT_EQ(Marked(), static_cast<int>(counts.size()));
}

} // namespace
