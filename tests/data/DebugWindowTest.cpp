// Statement debugging through the real window (offscreen, answered by the
// modal driver) against the real Firebird server: the window's build, the
// text and values as the user leaves them, the keys and buttons that close
// it, and values that do not fit.
#include "ModalDriver.h"
#include "SimpleDatabase.h"
#include "SimpleQueryDebug.h"
#include "SimpleTrayIcon.h"
#include "TestServers.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

namespace {

using Step = ModalDriver::Step;

TSimpleQueryDebug *Window(QWidget *modal)
{
    auto *window = dynamic_cast<TSimpleQueryDebug *>(modal);
    EXPECT_NE(window, nullptr) << "not the debug window: " << modal->windowTitle().toStdString();
    return window;
}

// Records what the window showed, lets `act` work on it, then closes it with
// "Затваряне" unless `act` closed it.
struct Seen
{
    QString text;
    bool gridShown = false;
    int memoWidth = 0;
    QStringList rows; // "name=value"
};
Step Inspect(Seen &seen, std::function<void(TSimpleQueryDebug &)> act = {})
{
    return [&seen, act](QWidget *modal) {
        TSimpleQueryDebug *window = Window(modal);
        if (!window)
            return;
        seen.text = window->Memo()->toPlainText();
        seen.gridShown = window->Grid()->isVisible();
        seen.memoWidth = window->Memo()->width();
        for (int row = 0; row < window->Grid()->rowCount(); ++row) {
            const QTableWidgetItem *value = window->Grid()->item(row, 1);
            seen.rows << window->Grid()->item(row, 0)->text() + "=" + (value ? value->text() : QStringLiteral("(date)"));
        }
        if (act)
            act(*window);
        if (window->isVisible())
            QTest::mouseClick(window->CloseButton(), Qt::LeftButton);
    };
}

// Opens the editor of a row's value as a person does, F2 on its cell; the
// editor, or none when it did not open.
QLineEdit *OpenRowEditor(TSimpleQueryDebug &window, int row)
{
    if (!QTest::qWaitForWindowActive(&window))
        return nullptr;
    window.Grid()->setFocus();
    window.Grid()->setCurrentCell(row, 1);
    QTest::keyClick(window.Grid(), Qt::Key_F2);
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}

class DebugWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m = TestManager(dkFirebird);
        RunSql(*m, "delete from MAILMESSAGES");
        SimpleDebugEnabled = true;
    }
    void TearDown() override
    {
        SimpleDebugEnabled = false;
        m.reset();
    }

    // Runs a select through a statement while the driver answers the windows.
    std::string SelectOne(TSimpleQuery *q, const std::string &sql, std::deque<Step> steps)
    {
        ModalDriver driver(std::move(steps));
        q->Execute(sql, true);
        EXPECT_EQ(driver.StepsLeft(), 0u) << "fewer windows than expected";
        EXPECT_TRUE(driver.Unexpected().isEmpty()) << driver.Unexpected().join(",").toStdString();
        return q->FieldByIndex(0).AsString();
    }

    TSimpleManagerPtr m;
};

TEST(DebugWindowBuild, SizesCaptionsAndPlaces)
{
    TSimpleQueryDebug window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("ДОРВИК Debug"));
    EXPECT_EQ(window.size(), QSize(640, 460));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()); // fixed
    window.show();
    EXPECT_EQ(window.Panel()->height(), 32);
    EXPECT_EQ(window.Panel()->geometry().bottom(), window.rect().bottom());
    EXPECT_EQ(window.ExitButton()->text(), QStringLiteral("Изход"));
    EXPECT_EQ(window.CloseButton()->text(), QStringLiteral("Затваряне"));
    EXPECT_EQ(window.ExitButton()->width(), 120);
    EXPECT_EQ(window.CloseButton()->width(), 120);
    EXPECT_EQ(window.ExitButton()->geometry().right(), window.Panel()->rect().right());
    EXPECT_EQ(window.CloseButton()->geometry().right() + 1, window.ExitButton()->geometry().left());
    EXPECT_EQ(window.Memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(window.Memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    TSqlParams params;
    params.Add(std::make_unique<TSqlParam>("A")).SetAsInteger(7);
    params.Add(std::make_unique<TSqlParam>("B")).SetAsString("x");
    window.SetStatement("select 1", &params);
    window.FillParams();
    EXPECT_TRUE(window.Grid()->isVisible());
    EXPECT_EQ(window.Grid()->width(), 300);
    EXPECT_EQ(window.Grid()->geometry().right(), window.rect().right());
    EXPECT_EQ(window.Grid()->rowCount(), 2);
    window.hide();
}

TEST_F(DebugWindow, AStatementWithoutParametersShowsTheTextAcrossTheWholeWidth)
{
    Seen seen;
    TSimpleQuery *q = m->Query("plain");
    EXPECT_EQ(SelectOne(q, "select 'a' from rdb$database", {Inspect(seen)}), "a");
    EXPECT_EQ(seen.text, QStringLiteral("select 'a' from rdb$database\n"));
    EXPECT_FALSE(seen.gridShown);
    EXPECT_EQ(seen.memoWidth, 640);
}

// The edited text runs; values go to the placeholders of the same names; a
// changed row reaches the server, an unchanged one leaves its parameter as
// it was.
TEST_F(DebugWindow, TheEditedTextAndValuesRun)
{
    TSimpleQuery *q = m->Query("edited");
    q->ParamByName("A").SetAsInteger(2);
    q->ParamByName("B").SetAsString("x");
    Seen seen;
    const std::string result = SelectOne(q, "select CAST(:A AS INTEGER) from rdb$database",
                                         {Inspect(seen, [](TSimpleQueryDebug &w) {
                                             w.Memo()->setPlainText("select CAST(:B AS VARCHAR(20)) || '-' || "
                                                                    "CAST(:A AS INTEGER) from rdb$database");
                                             w.Grid()->item(1, 1)->setText(QStringLiteral("changed"));
                                         })});
    EXPECT_EQ(result, "changed-2");
    EXPECT_EQ(seen.rows, (QStringList{"A=2", "B=x"}));
    EXPECT_EQ(q->Params().ParamByName("A").DataType(), TFieldType::ftInteger);
    EXPECT_EQ(q->Params().ParamByName("B").AsString(), "changed");
}

TEST_F(DebugWindow, ABacktickClosesTheWindowAndStaysInTheText)
{
    TSimpleQuery *q = m->Query("backtick");
    Seen seen;
    const std::string result = SelectOne(q, "select 'b' from rdb$database", {Inspect(seen, [](TSimpleQueryDebug &w) {
                                             w.Memo()->setPlainText("select 'b' from rdb$database -- note ");
                                             w.Memo()->moveCursor(QTextCursor::End);
                                             QTest::keyClicks(w.Memo(), QStringLiteral("`"));
                                             QCoreApplication::processEvents();
                                             EXPECT_FALSE(w.isVisible());
                                         })});
    EXPECT_EQ(result, "b");
    EXPECT_TRUE(SimpleDebugEnabled);
}

// Escape and "Изход" switch debugging off: no window until "Enable Debug".
TEST_F(DebugWindow, EscapeAndExitStopTheWindowsUntilEnableDebug)
{
    ModalDriver::BoxSeen trayBox; // no notification area offscreen
    {
        ModalDriver driver({ModalDriver::ReadBoxAndOk(trayBox)});
        m->Database()->SetDebug(true);
    }
    TSimpleQuery *q = m->Query("keys");
    const struct {
        const char *name;
        std::function<void(TSimpleQueryDebug &)> close;
    } ways[] = {
        {"escape", [](TSimpleQueryDebug &w) { QTest::keyClick(w.Memo(), Qt::Key_Escape); }},
        {"exit_button", [](TSimpleQueryDebug &w) { QTest::mouseClick(w.ExitButton(), Qt::LeftButton); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        Seen seen;
        EXPECT_EQ(SelectOne(q, "select 'c' from rdb$database", {Inspect(seen, way.close)}), "c");
        EXPECT_FALSE(SimpleDebugEnabled);
        EXPECT_EQ(SelectOne(q, "select 'd' from rdb$database", {}), "d"); // no window
        m->Database()->TrayMenu()->actions().at(0)->trigger(); // "Enable Debug"
        EXPECT_TRUE(SimpleDebugEnabled);
    }
    EXPECT_EQ(m->Database()->TrayMenu()->actions().at(0)->text(), QStringLiteral("Enable Debug"));
    EXPECT_EQ(m->Database()->TrayMenu()->actions().at(1)->text(), QStringLiteral("Disable Debug"));
    m->Database()->TrayMenu()->actions().at(1)->trigger();
    EXPECT_FALSE(SimpleDebugEnabled);
    EXPECT_TRUE(m->Database()->HasTrayIcon()); // the menu changes only the switch
    m->Database()->SetDebug(false);
}

// Whichever way the window closes, a row stores what it shows, also while
// its editor is still open: the text typed there goes to the server (with
// the backtick that closed the window, which stays where it was typed).
TEST_F(DebugWindow, EveryWayOfClosingStoresWhatAnOpenEditorShows)
{
    using Close = std::function<void(TSimpleQueryDebug &, QWidget *editor)>;
    const struct {
        const char *name;
        Close close;
        const char *stored;
    } ways[] = {
        {"close_box", [](TSimpleQueryDebug &w, QWidget *) { w.close(); }, "xyz"},
        {"backtick", [](TSimpleQueryDebug &, QWidget *editor) { QTest::keyClicks(editor, QStringLiteral("`")); },
         "xyz`"},
        {"close_button", [](TSimpleQueryDebug &w, QWidget *) { QTest::mouseClick(w.CloseButton(), Qt::LeftButton); },
         "xyz"},
        {"exit_button", [](TSimpleQueryDebug &w, QWidget *) { QTest::mouseClick(w.ExitButton(), Qt::LeftButton); },
         "xyz"},
        {"escape", [](TSimpleQueryDebug &, QWidget *editor) { QTest::keyClick(editor, Qt::Key_Escape); }, "xyz"},
        {"enter_then_close_box",
         [](TSimpleQueryDebug &w, QWidget *editor) {
             QTest::keyClick(editor, Qt::Key_Return);
             w.close();
         },
         "xyz"},
    };
    TSimpleQuery *q = m->Query("open_editor");
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        SimpleDebugEnabled = true;
        q->ParamByName("B").SetAsString("x");
        Seen seen;
        const std::string result =
            SelectOne(q, "select CAST(:B AS VARCHAR(20)) from rdb$database", {Inspect(seen, [&](TSimpleQueryDebug &w) {
                          QLineEdit *editor = OpenRowEditor(w, 0);
                          ASSERT_NE(editor, nullptr) << "no editor open";
                          QTest::keyClick(editor, Qt::Key_End);
                          QTest::keyClicks(editor, QStringLiteral("yz"));
                          way.close(w, editor);
                          ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 5000));
                      })});
        EXPECT_EQ(result, way.stored);
        EXPECT_EQ(q->Params().ParamByName("B").AsString(), way.stored);
    }
}

// Dates and times show in their editors as what they are; a changed date
// goes back as a date and time, a changed time as a time.
TEST_F(DebugWindow, DateAndTimeRowsShowTheirValueAndStoreItBack)
{
    const struct {
        const char *name;
        QVariant value;
        const char *sql;
        QString shown;
        std::function<void(QDateTimeEdit &)> change;
        TFieldType storedType;
        QVariant stored;
        std::string result; // how the server gives it back, as text
    } cases[] = {
        {"date", QDate(2024, 3, 1), "select CAST(:D AS TIMESTAMP) from rdb$database", "01.03.2024 00:00:00",
         [](QDateTimeEdit &edit) { edit.setDateTime(QDateTime(QDate(2025, 12, 24), QTime(18, 30, 5))); },
         TFieldType::ftDateTime, QDateTime(QDate(2025, 12, 24), QTime(18, 30, 5)), "2025-12-24T18:30:05"},
        // One step up of the hour, as the arrow key gives it.
        {"time", QTime(13, 45, 30), "select CAST(:D AS TIME) from rdb$database", "13:45:30",
         [](QDateTimeEdit &edit) {
             edit.setFocus();
             edit.setCurrentSection(QDateTimeEdit::HourSection);
             QTest::keyClick(&edit, Qt::Key_Up);
         },
         TFieldType::ftTime, QTime(14, 45, 30), "14:45:30"},
    };
    TSimpleQuery *q = m->Query("date");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        q->ParamByName("D").SetValue(c.value);
        QString shown;
        Seen seen;
        const std::string result = SelectOne(q, c.sql, {Inspect(seen, [&](TSimpleQueryDebug &w) {
                                                 auto *edit = qobject_cast<QDateTimeEdit *>(w.Grid()->cellWidget(0, 1));
                                                 ASSERT_NE(edit, nullptr);
                                                 shown = edit->text();
                                                 c.change(*edit);
                                             })});
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(q->Params().ParamByName("D").DataType(), c.storedType);
        EXPECT_EQ(q->Params().ParamByName("D").Value(), c.stored);
        EXPECT_EQ(result.substr(0, c.result.size()), c.result);
    }
}

// Values that cannot be shown or stored fail the statement before it reaches
// the server; the window closed by its close box stores what it holds.
TEST_F(DebugWindow, ValuesThatDoNotFitFailTheStatement)
{
    TSimpleQuery *q = m->Query("bad");
    q->ParamByName("ID").SetAsLargeInt(5000000000LL);
    {
        ModalDriver none({});
        EXPECT_THROW(q->Execute("insert into MAILMESSAGES (MM_ID) values (:ID)", false), ESqlError);
        EXPECT_TRUE(none.Unexpected().isEmpty()) << "a window was shown";
    }
    q->ParamByName("ID").SetAsInteger(1);
    Seen seen;
    {
        ModalDriver driver({Inspect(seen, [](TSimpleQueryDebug &w) {
            w.Grid()->item(0, 1)->setText(QStringLiteral("one"));
            w.close(); // the close box
        })});
        EXPECT_THROW(q->Execute("insert into MAILMESSAGES (MM_ID) values (:ID)", false), ESqlError);
    }
    SimpleDebugEnabled = false;
    EXPECT_EQ(CountRows(*m, "MAILMESSAGES"), 0);

    // A statement of 1 MB (16,384 lines of 64 characters) goes through the memo.
    SimpleDebugEnabled = true;
    std::string big = "select 'e' from rdb$database /*\r\n";
    for (int line = 0; line < 16384; ++line)
        big += std::string(62, 'x') + "\r\n";
    big += "*/";
    Seen bigSeen;
    EXPECT_EQ(SelectOne(q, big, {Inspect(bigSeen)}), "e");
    EXPECT_GT(bigSeen.text.size(), 1000000);
}

// Without a notification area the icon says so and is made all the same; its
// tip is the title cut to 63 characters; clicks go to the handlers, and a
// right click without a handler opens the menu.
TEST(DebugTray, TipClicksAndMenu)
{
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QString(70, QLatin1Char('t')));
    ModalDriver::BoxSeen box;
    std::unique_ptr<TSimpleTrayIcon> icon;
    {
        ModalDriver driver({ModalDriver::ReadBoxAndOk(box)});
        icon = std::make_unique<TSimpleTrayIcon>();
    }
    EXPECT_EQ(box.text, QStringLiteral("Failed creating tray icon!!!"));
    EXPECT_FALSE(icon->Registered());
    EXPECT_EQ(icon->Tip(), QString(63, QLatin1Char('t')));
    EXPECT_FALSE(icon->Icon().isNull());
    QCoreApplication::setApplicationName(name);

    int clicks = 0, rightClicks = 0;
    icon->OnClick = [&](TSimpleTrayIcon &) { ++clicks; };
    icon->Click();
    QMenu menu;
    menu.addAction(QStringLiteral("Enable Debug"));
    icon->PopupMenu = &menu;
    icon->RightClick();
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    icon->OnRightClick = [&](TSimpleTrayIcon &) { ++rightClicks; };
    icon->RightClick();
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(rightClicks, 1);
}

} // namespace
