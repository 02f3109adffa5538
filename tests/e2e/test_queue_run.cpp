// Whole runs of the real binary that send mail: the local Firebird server,
// the outbox SMTP server process, and a run killed in the middle of its pass.
#include "PellaxTables.h"
#include "QueueRunFixture.h"
#include "ProgramRunner.h"
#include "ScopedEnv.h"
#include "SmtpOutbox.h"
#include "TempDir.h"
#include "VirtualDisplay.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *const kSender = "pellax@example.com";
const char *const kRecivers = "a@example.com, \"Иван Петров\" <b@example.org>";

class QueueRun : public QueueRunFixture
{
protected:
    // Subjects of the mails an outbox received.
    static std::vector<std::string> Subjects(const SmtpOutbox &outbox)
    {
        std::vector<std::string> subjects;
        for (const SmtpOutbox::Mail &mail : outbox.Mails())
            subjects.push_back(ReadMailWithPython(mail.raw).subject);
        return subjects;
    }

};

TEST_F(QueueRun, ThreeWaitingMailsAreSentAndMarkedWithoutAWindow)
{
    SmtpOutbox outbox;
    ASSERT_TRUE(SendThrough(outbox, kSender, kRecivers));
    for (int id = 1; id <= 3; ++id)
        m_tables.AddMail({id, 0, "Плащане " + std::to_string(id), "<p>" + std::to_string(id) + "</p>"});

    EXPECT_EQ(RunProgram(m_dir.Path(), {}), std::optional<int>(0));
    EXPECT_EQ(Subjects(outbox), (std::vector<std::string>{"PLASANE 1", "PLASANE 2", "PLASANE 3"}));
    for (const QueueRow &row : m_tables.Rows())
        EXPECT_EQ(row, (QueueRow{row.id, 1, kSender, kRecivers}));
}

#ifdef DVK_VALGRIND
// A whole run, from the drop-down forms built at the start through three
// mails sent and marked to the clean-up at the end, loses no memory and
// touches none it should not: one session a mail, and the sessions of fast
// delivery on their threads.
TEST_F(QueueRun, AWholeRunUnderTheMemoryCheckerLosesNothing)
{
    for (const char *delivery : {"", "sessions=2\r\nmailspersession=2\r\n"}) {
        SCOPED_TRACE(delivery);
        SmtpOutbox outbox;
        ASSERT_NE(outbox.Port(), 0) << outbox.Error();
        m_tables.Empty();
        m_tables.AddSetting(1, 18001, MailSettingText(outbox.Port(), kSender, kRecivers).append(delivery));
        for (int id = 1; id <= 3; ++id)
            m_tables.AddMail({id, 0, "Плащане " + std::to_string(id), "<p>" + std::to_string(id) + "</p>"});

        ProgramOptions options;
        options.limit = std::chrono::seconds(300);
        options.capture = true;
        options.wrapper = {DVK_VALGRIND, "--leak-check=full", "--errors-for-leak-kinds=definite",
                           "--error-exitcode=99", "--suppressions=" DVK_VALGRIND_SUPPRESSIONS};
        const ProgramEnd end = RunProgramWith(m_dir.Path(), {}, options);
        EXPECT_EQ(end.exitCode, std::optional<int>(0)) << end.err;
        EXPECT_NE(end.err.find("definitely lost: 0 bytes"), std::string::npos) << end.err;
        std::vector<std::string> subjects = Subjects(outbox);
        std::sort(subjects.begin(), subjects.end());
        EXPECT_EQ(subjects, (std::vector<std::string>{"PLASANE 1", "PLASANE 2", "PLASANE 3"}));
    }
}
#endif

// Every mark is committed when the update returns: a run killed in the middle
// of its pass (when it starts the 21st mail, after the 20th was accepted and
// marked) leaves 20 rows marked, and the next run sends only the other 30.
TEST_F(QueueRun, AKilledRunLeavesEverySentMailMarkedAndTheNextRunSendsTheRest)
{
    const std::string pidFile = m_dir.File("program.pid");
    for (int id = 1; id <= 50; ++id)
        m_tables.AddMail({id, 0, "Mail " + std::to_string(id), "<p>" + std::to_string(id) + "</p>"});

    std::vector<std::string> sent;
    {
        SmtpOutbox outbox({QStringLiteral("--kill-after"), QStringLiteral("20"), QStringLiteral("--kill-pid-file"),
                           QString::fromStdString(pidFile)});
        ASSERT_TRUE(SendThrough(outbox, kSender, kRecivers));
        const ProgramEnd end = RunProgramIn(m_dir.Path(), {}, std::chrono::seconds(60), pidFile);
        EXPECT_EQ(end.signal, SIGKILL);
        sent = Subjects(outbox);
        EXPECT_EQ(sent.size(), 20u);
    }
    const std::vector<QueueRow> afterKill = m_tables.Rows();
    const auto marked = std::count_if(afterKill.begin(), afterKill.end(), [](const QueueRow &r) { return r.isSent == 1; });
    EXPECT_EQ(marked, 20);

    SmtpOutbox outbox;
    ASSERT_TRUE(SendThrough(outbox, kSender, kRecivers));
    EXPECT_EQ(RunProgram(m_dir.Path(), {}), std::optional<int>(0));
    const std::vector<std::string> rest = Subjects(outbox);
    sent.insert(sent.end(), rest.begin(), rest.end());
    const std::set<std::string> distinct(sent.begin(), sent.end());
    EXPECT_EQ(distinct.size(), 50u);
    EXPECT_LE(sent.size(), 51u) << "more than one mail went twice";
    for (const QueueRow &row : m_tables.Rows())
        EXPECT_EQ(row.isSent, 1) << row.id;
}

// On a real display: the refused mail's box waits until a person closes it
// with the keyboard, then the pass goes on and the run ends by itself.
TEST_F(QueueRun, ARefusedMailsBoxWaitsOnTheDisplayUntilItIsClosed)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.Display().isEmpty()) << "Xvfb did not start";
    SmtpOutbox outbox({QStringLiteral("--refuse"), QStringLiteral("Второ")});
    ASSERT_TRUE(SendThrough(outbox, kSender, kRecivers));
    m_tables.AddMail({1, 0, "Първо", "<p>1</p>"});
    m_tables.AddMail({2, 0, "Второ", "<p>Второ</p>"});
    m_tables.AddMail({3, 0, "Трето", "<p>3</p>"});

    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    const std::string displayName = display.Display().toStdString();
    ScopedEnv x("DISPLAY", displayName.c_str());
    std::optional<ProgramEnd> end;
    std::thread run([&] { end = RunProgramIn(m_dir.Path(), {}, std::chrono::seconds(60)); });
    const bool pressed = display.PressKeysIn(QStringLiteral("Dorvik Pellax Mail Sender"), {QStringLiteral("Return")});
    run.join();
    EXPECT_TRUE(pressed) << "no box came";
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exitCode, std::optional<int>(0));
    EXPECT_EQ(Subjects(outbox), (std::vector<std::string>{"PARWO", "TRETO"}));
    const std::vector<QueueRow> rows = m_tables.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].isSent, 1);
    EXPECT_EQ(rows[1].isSent, 0);
    EXPECT_EQ(rows[2].isSent, 1);
}

} // namespace
