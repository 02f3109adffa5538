#include "HintListBox.h"
#include "ListBoxFilterEngine.h"
#include "ModalDriver.h"
#include "TestLists.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown list of `width` pixels holding `texts`.
std::unique_ptr<THintListBox> ShownList(int width, const QStringList &texts)
{
    auto list = std::make_unique<THintListBox>();
    FillList(*list, texts);
    list->resize(width, 120);
    list->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    EXPECT_EQ(list->width(), width);
    return list;
}

QPoint ItemPoint(const THintListBox &list, int row, int dx = 0)
{
    return list.visualItemRect(list.item(row)).center() + QPoint(dx, 0);
}

// The pointer moves over the list with no button down.
void MoveTo(THintListBox &list, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, list.viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
}

void Send(QWidget &widget, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(&widget, &event);
}

TEST(HintListBox, AnItemWiderThanTheListLessThumbAnd8PixelsGetsAHintBelowIt)
{
    const QString text = QStringLiteral("Договор за кредит № 1024");
    const int textWidth = THintListBox().fontMetrics().horizontalAdvance(text);
    const int thumb = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The list's width that leaves the text exactly as wide as the limit, and one pixel less.
    for (const auto &[width, hinted] : {std::pair{textWidth + thumb + 8, false}, std::pair{textWidth + thumb + 7, true}}) {
        SCOPED_TRACE(width);
        const auto list = ShownList(width, {text, "x"});
        EXPECT_EQ(list->HintLimit(), hinted ? textWidth - 1 : textWidth);
        MoveTo(*list, ItemPoint(*list, 0));
        EXPECT_EQ(list->LastHintItem(), 0);
        ASSERT_EQ(list->HintWindow() != nullptr, hinted);
        if (!hinted)
            continue;
        const auto *hint = qobject_cast<const QLabel *>(list->HintWindow());
        ASSERT_NE(hint, nullptr);
        EXPECT_EQ(hint->text(), text);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_TRUE(hint->windowFlags().testFlag(Qt::ToolTip));
        EXPECT_TRUE(hint->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(hint->windowFlags().testFlag(Qt::WindowTransparentForInput));
        EXPECT_TRUE(hint->testAttribute(Qt::WA_ShowWithoutActivating));
        const QRect item = list->visualItemRect(list->item(0));
        const QPoint topLeft = list->viewport()->mapToGlobal(item.topLeft() + QPoint(0, item.height() + 5));
        const int hintWidth = QFontMetrics(QToolTip::font()).horizontalAdvance(text) + 10;
        EXPECT_EQ(hint->geometry(), QRect(topLeft, QSize(hintWidth, item.height())));
        // Below the last item there is none: the hint stays.
        MoveTo(*list, QPoint(2, list->visualItemRect(list->item(1)).bottom() + 10));
        EXPECT_EQ(list->HintWindow(), hint);
        EXPECT_EQ(list->LastHintItem(), 0);
    }
}

TEST(HintListBox, TheHintFollowsTheItemUnderThePointerAndGoesOnLeaveScrollAndFocusLoss)
{
    QStringList texts;
    for (int i = 0; i < 40; ++i)
        texts.append(QStringLiteral("Дълъг текст на ред %1").arg(i, 2, 10, QChar('0')));
    const auto list = ShownList(60, texts);
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(list->LastHintItem(), -1);

    MoveTo(*list, ItemPoint(*list, 0));
    const QPointer<QWidget> first = list->HintWindow();
    ASSERT_NE(first, nullptr);
    MoveTo(*list, ItemPoint(*list, 0, 5)); // within the same item: the same window
    EXPECT_EQ(list->HintWindow(), first);

    Send(*list, QEvent::Leave);
    EXPECT_EQ(list->HintWindow(), nullptr);
    EXPECT_EQ(first, nullptr);
    MoveTo(*list, ItemPoint(*list, 0)); // back on the same item: no hint
    EXPECT_EQ(list->HintWindow(), nullptr);
    MoveTo(*list, ItemPoint(*list, 1));
    EXPECT_NE(list->HintWindow(), nullptr);
    MoveTo(*list, ItemPoint(*list, 0));
    EXPECT_NE(list->HintWindow(), nullptr);

    list->verticalScrollBar()->setValue(1);
    EXPECT_EQ(list->HintWindow(), nullptr);
    EXPECT_EQ(list->LastHintItem(), 0);

    MoveTo(*list, ItemPoint(*list, 3));
    ASSERT_NE(list->HintWindow(), nullptr);
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(list.get(), &focusOut);
    EXPECT_EQ(list->HintWindow(), nullptr);
}

TEST(HintListBox, TypedTextGoesToTheFilterEngineKeyByKey)
{
    THintListBox list;
    FillList(list, {"ab", "ac", "b"});
    QStringList filtered;
    QString pressed;
    QObject::connect(&list.FilterEngine(), &TListBoxFilterEngine::Filtering,
                     [&](const QString &text) { filtered.append(text); });
    QObject::connect(&list, &THintListBox::KeyPressed, [&](QChar key) { pressed += key; });

    QTest::keyClick(&list, Qt::Key_A);
    QTest::keyClick(&list, Qt::Key_B);
    QTest::keyClick(&list, Qt::Key_Backspace);
    QTest::keyClick(&list, Qt::Key_C);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(filtered, QStringList({"a", "ab", "a", "ac"}));
    EXPECT_EQ(list.TypedText(), "ac");
    EXPECT_EQ(pressed, QStringLiteral("ab\bc\r"));
    EXPECT_EQ(list.currentRow(), -1); // first-letter mode with no search text selects nothing

    // Without an owner Escape only empties the typed text.
    QTest::keyClick(&list, Qt::Key_Escape);
    EXPECT_EQ(list.TypedText(), "");
    EXPECT_EQ(filtered.size(), 4);
    EXPECT_EQ(pressed.size(), 5);
    EXPECT_EQ(list.count(), 3);
}

// Runs xdotool on the display the tests run on; true when it succeeded.
bool Xdotool(const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForFinished(10000) && xdotool.exitStatus() == QProcess::NormalExit &&
           xdotool.exitCode() == 0;
}

// The pointer moved by the X server's test extension (XTEST), as a mouse
// moves it, to a point of the screen.
bool MovePointer(QPoint global)
{
    return Xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

// The hint of a wide item lies over the rows below it. A pointer that moves
// down onto the hint stays in the list, so the wide item under it gets its
// own hint (a hint that took the pointer would have made the list lose it).
// Needs a real X display: the X server decides which window the pointer is in.
TEST(HintListBoxUnderARealPointer, APointerMovingDownOverTheHintKeepsTheHints)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (the CTest test ui.OnAnXDisplay)";
    QStringList texts;
    for (int i = 0; i < 8; ++i)
        texts.append(QStringLiteral("Дълъг текст на ред %1").arg(i));
    THintListBox list;
    FillList(list, texts);
    list.setGeometry(200, 150, 80, 160);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_TRUE(Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(list.winId())}));

    ASSERT_TRUE(MovePointer(list.viewport()->mapToGlobal(ItemPoint(list, 0))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.HintWindow() && list.LastHintItem() == 0; }, 5000));
    const QRect hint = list.HintWindow()->geometry();
    const QPoint onHint = list.viewport()->mapToGlobal(ItemPoint(list, 1));
    ASSERT_TRUE(hint.contains(onHint)) << "the hint does not lie over the next row";

    ASSERT_TRUE(MovePointer(onHint));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.LastHintItem() == 1; }, 5000))
        << "the list lost the pointer to the hint";
    ASSERT_NE(list.HintWindow(), nullptr);
    EXPECT_EQ(qobject_cast<const QLabel *>(list.HintWindow())->text(), texts[1]);
}

} // namespace
