// The program started with DEBUG on a real X display (Xvfb): each statement
// of the run stops in its window until a person closes it, and the tray icon
// in a notification area switches debugging with its menu.
#include "PellaxTables.h"
#include "QueueRunFixture.h"
#include "ProgramRunner.h"
#include "ScopedEnv.h"
#include "SmtpOutbox.h"
#include "TempDir.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

namespace {

const QString kDebugWindow = QStringLiteral("^ДОРВИК Debug$");
const QString kTitle = QStringLiteral("^Dorvik Pellax Mail Sender$");
// From the memo to "Затваряне" past the parameter grid, and press it.
const QStringList kCloseKeys = {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")};

class DebugRun : public QueueRunFixture
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_display.Display().isEmpty()) << "Xvfb did not start";
        QueueRunFixture::SetUp();
        ASSERT_TRUE(SendThrough(m_outbox, "pellax@example.com", "a@example.com"));
        m_tables.AddMail({1, 0, "One", "<p>1</p>"});
        m_tables.AddMail({2, 0, "Two", "<p>2</p>"});
    }

    void TearDown() override
    {
        // A failed assertion leaves the run going: it ends by itself at its
        // time limit, before the display goes.
        if (m_run.joinable())
            m_run.join();
    }

    // Starts the program with DEBUG on the display.
    void Start()
    {
        m_run = std::thread([this] {
            ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
            const std::string display = m_display.Display().toStdString();
            ScopedEnv x("DISPLAY", display.c_str());
            m_end = RunProgramIn(m_dir.Path(), {"DEBUG"}, std::chrono::seconds(60));
        });
    }
    ProgramEnd Finish()
    {
        m_run.join();
        return m_end.value_or(ProgramEnd{});
    }

    // Closes each debugging window as it comes; how many came before the run
    // ended.
    int CloseEveryDebugWindow()
    {
        int windows = 0;
        for (;;) {
            const QString window = m_display.WaitForWindow(kDebugWindow, 50);
            if (window.isEmpty())
                return windows;
            ++windows;
            m_display.Keys(window, kCloseKeys);
            // The next window is another one; wait until this one has gone.
            for (int i = 0; i < 100 && m_display.WaitForWindow(kDebugWindow, 1) == window; ++i)
                QThread::msleep(20);
        }
    }

    VirtualDisplay m_display;
    SmtpOutbox m_outbox;
    std::thread m_run;
    std::optional<ProgramEnd> m_end;
};

// No notification area: the box "Failed creating tray icon!!!" first, then
// one window per statement in the run's order (the settings select, the
// queue select, and for each mail its claim and its update); the run
// completes.
TEST_F(DebugRun, EachStatementWaitsInItsWindowAndTheRunCompletes)
{
    Start();
    EXPECT_TRUE(m_display.PressKeysIn(kTitle, {QStringLiteral("Return")})) << "no tray icon box";
    EXPECT_EQ(CloseEveryDebugWindow(), 6);
    const ProgramEnd end = Finish();
    EXPECT_EQ(end.exitCode, std::optional<int>(0));
    EXPECT_EQ(m_outbox.Mails().size(), 2u);
    for (const QueueRow &row : m_tables.Rows())
        EXPECT_EQ(row.isSent, 1);
}

// With a notification area the icon is registered (no box); its menu's
// "Disable Debug", chosen while the first window is open, leaves that window
// the only one of the run.
TEST_F(DebugRun, TheTrayIconsMenuSwitchesDebuggingOff)
{
    ASSERT_TRUE(m_display.StartNotificationArea()) << "trayer did not start";
    Start();
    const QString first = m_display.WaitForWindow(kDebugWindow);
    ASSERT_FALSE(first.isEmpty()) << "no debugging window";
    const QString icon = m_display.NotificationIcon();
    ASSERT_FALSE(icon.isEmpty()) << "the icon is not in the notification area";
    m_display.Click(icon, 3); // the menu at the cursor: "Enable Debug", "Disable Debug"
    QThread::msleep(300);
    m_display.Xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                       QStringLiteral("Return")});
    m_display.Keys(first, kCloseKeys);
    EXPECT_EQ(CloseEveryDebugWindow(), 0) << "windows came after Disable Debug";
    const ProgramEnd end = Finish();
    EXPECT_EQ(end.exitCode, std::optional<int>(0));
    EXPECT_EQ(m_outbox.Mails().size(), 2u);
}

} // namespace
