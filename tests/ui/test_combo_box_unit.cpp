/*
 * Drives TComboBoxNewUnit, which builds two hidden frameless forms, the first holding a
 * THintListBox and the second a THintCheckListBox with its check menu, and allows only one
 * instance at a time. Each test installs a TTestDropDownOwner through TOwnerScope. The free
 * CloseDropDown and TGlobalWindow handlers, the menu actions and events sent to the lists and
 * forms then act on that owner. The test reads back what the owner recorded: closeUps, itemIndex,
 * text, changes and selectedIndices. Mouse input goes straight to a list's viewport, keys go
 * through QTest, and a ModalDriver answers any message box.
 */
#include "ComboBoxNew.h"
#include "HintListBox.h"
#include "HookedForm.h"
#include "ListBoxFilterEngine.h"
#include "ModalDriver.h"
#include "TestDropDownOwner.h"
#include "TestLists.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Already in the lists' sort order, so once filled an item's value, its index here, is also its
// row, and kItems.indexOf gives the row to select.
const QStringList kItems = {"Ана", "Борис", "Вера", "Гошо"};

// Sends a press and then a release at `pos` straight to the viewport, so the list's handlers run
// at once without the event loop; the release reports no button held, as after a real release.
void Click(QListWidget &list, QPoint pos)
{
    const QPoint global = list.viewport()->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &release);
}

// Finds the centre of a row's check box by asking the list's style, with an option filled as for
// painting that row; the check-indicator feature and check state tell the style the row has a box,
// and the text gives the same layout as the drawn row.
QPoint CheckBoxPoint(const QListWidget &list, int row)
{
    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    option.rect = list.visualItemRect(list.item(row));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.checkState = list.item(row)->checkState();
    option.text = list.item(row)->text();
    return list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list).center();
}

// A point at the middle of the row's width, on the text rather than on the check box, so a click
// there selects the row without toggling it.
QPoint TextPoint(const QListWidget &list, int row)
{
    const QRect rect = list.visualItemRect(list.item(row));
    return QPoint(rect.left() + rect.width() / 2, rect.center().y());
}

TEST(ComboBoxNewUnit, BuildsTwoHiddenFormsWithTheirListsAndTheCheckListMenuAndFreesThem)
{
    // Guarded pointers become null when their objects are deleted, so the last check can see that
    // leaving the block freed both forms, both lists and the menu.
    QPointer<QWidget> form1, form2, list, checkList;
    QPointer<QMenu> menu;
    {
        const TComboBoxNewUnit unit;
        EXPECT_EQ(TComboBoxNewUnit::Current(), &unit);
        // Only one unit may live at a time: building a second one while the first exists throws
        // std::logic_error.
        EXPECT_THROW(TComboBoxNewUnit(), std::logic_error);
        form1 = unit.Form1();
        form2 = unit.Form2();
        list = unit.List();
        checkList = unit.CheckList();
        menu = unit.CheckListMenu();
        for (QWidget *form : {unit.Form1(), unit.Form2()}) {
            EXPECT_EQ(form->size(), QSize(122, 100));
            EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
            EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_TRUE(form->testAttribute(Qt::WA_ShowWithoutActivating));
            EXPECT_FALSE(form->isVisible());
        }
        EXPECT_EQ(unit.List()->window(), unit.Form1());
        EXPECT_EQ(unit.CheckList()->window(), unit.Form2());
        EXPECT_TRUE(unit.List()->isSortingEnabled());
        EXPECT_TRUE(unit.CheckList()->isSortingEnabled());
        EXPECT_EQ(unit.CheckListMenu()->parent(), unit.Form2());
        EXPECT_EQ(unit.CheckList()->contextMenuPolicy(), Qt::CustomContextMenu);
        // Emitting the signal directly shows the menu, as a right-click does under
        // CustomContextMenu; it is hidden again so it does not stay open for the rest of the
        // block.
        emit unit.CheckList()->customContextMenuRequested(QPoint(1, 1));
        EXPECT_TRUE(unit.CheckListMenu()->isVisible());
        unit.CheckListMenu()->hide();

        QStringList captions;
        for (const QAction *action : unit.CheckListMenu()->actions()) {
            captions.append(action->text());
            // Each action's data is its 1-based position, so after the append it equals the number
            // of captions read; the menu test reaches actions by TCheckMenuItem values the same
            // way.
            EXPECT_EQ(action->data().toInt(), captions.size());
            EXPECT_TRUE(action->shortcut().isEmpty());
            EXPECT_FALSE(action->isChecked());
            EXPECT_TRUE(action->isEnabled());
        }
        EXPECT_EQ(captions, QStringList({"Маркирай всички", "Отмаркирай всички", "Обърни маркери",
                                         "Покажи само маркирани", "Покажи само немаркирани"}));
    }
    EXPECT_EQ(TComboBoxNewUnit::Current(), nullptr);
    EXPECT_TRUE(!form1 && !form2 && !list && !checkList && !menu);
}

// Both lists sort as their Bulgarian reader looks for an item: letter case
// ignored, Cyrillic in the order of the alphabet; each item keeps its value.
TEST(ComboBoxNewUnit, TheListsSortTheirItemsInTheReadersOrder)
{
    // In code-point order Ё (U+0401) would come before every other Cyrillic capital and ё after я;
    // the expected order puts both right after е, puts digits and Latin before Cyrillic, and
    // ignores letter case.
    const QStringList added = {"круша", "Banana", "ёлха", "Ябълка", "apple", "Дюля", "Ёлха",
                               "еж",    "Жълт",   "10",   "ъгъл",   "Юта",  "Ципа", "шипка"};
    const QStringList sorted = {"10",  "apple", "Banana", "Дюля", "еж",   "Ёлха",  "ёлха",
                                "Жълт", "круша", "Ципа",   "шипка", "ъгъл", "Юта",   "Ябълка"};
    const TComboBoxNewUnit unit;
    // The check list is a THintListBox too, so the same filling and checks run on both lists;
    // SCOPED_TRACE names the class in any failure.
    for (THintListBox *list : {unit.List(), static_cast<THintListBox *>(unit.CheckList())}) {
        SCOPED_TRACE(list->metaObject()->className());
        FillList(*list, added);
        EXPECT_EQ(ListTexts(*list), sorted);
        // FillList gave each item its index in `added`, so after sorting each row's value must
        // still lead back to that row's own text.
        for (int row = 0; row < list->count(); ++row)
            EXPECT_EQ(added[THintListBox::ItemValue(list->item(row))], list->item(row)->text());
    }
}

// The hint shows a wide item whole, so the 100-pixel drop-down keeps all its
// height for rows: no horizontal scroll bar.
TEST(ComboBoxNewUnit, AWideItemGivesTheDropDownNoHorizontalScrollBar)
{
    const TComboBoxNewUnit unit;
    for (THintListBox *list : {unit.List(), static_cast<THintListBox *>(unit.CheckList())}) {
        SCOPED_TRACE(list->metaObject()->className());
        const QString wideText = QStringLiteral("Договор за кредит № 1024 от 15.03.2024");
        FillList(*list, {wideText, "Ана"});
        // Shown and exposed, so the list lays out its items and decides on its scroll bars.
        list->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
        const QListWidgetItem *wide = list->findItems(wideText, Qt::MatchExactly).value(0);
        ASSERT_NE(wide, nullptr);
        // Waits until the wide item really is wider than the viewport, so the missing scroll bar
        // cannot be only because the text fits.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualItemRect(wide).width() > list->viewport()->width(); }, 5000));
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        // A visible horizontal bar would take height from the viewport; equal heights show that
        // all of it is left for rows.
        EXPECT_EQ(list->viewport()->height(), list->contentsRect().height());
        list->window()->hide();
    }
}

TEST(ComboBoxNewUnit, MenuActsOnTheSelectedIndicesAndChecksTheItemsByThem)
{
    struct Case
    {
        TCheckMenuItem item;
        QList<int> selected;
        QStringList shown, checked;
    };
    // The owner starts with rows 2 and 0 selected. MarkAll keeps them first and appends 1 and 3 in
    // row order. Invert leaves the other two. ShowMarked and ShowUnmarked only filter the list and
    // keep the selection, so only shown rows that are selected end up checked.
    const Case cases[] = {
        {TCheckMenuItem::MarkAll, {2, 0, 1, 3}, kItems, kItems},
        {TCheckMenuItem::UnmarkAll, {}, kItems, {}},
        {TCheckMenuItem::Invert, {1, 3}, kItems, {"Борис", "Гошо"}},
        {TCheckMenuItem::ShowMarked, {2, 0}, {"Ана", "Вера"}, {"Ана", "Вера"}},
        {TCheckMenuItem::ShowUnmarked, {2, 0}, {"Борис", "Гошо"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.item));
        // A fresh unit for each case, so no case starts with the hidden items or check marks of
        // the one before.
        const TComboBoxNewUnit unit;
        FillList(*unit.CheckList(), kItems);
        TTestDropDownOwner owner;
        owner.items = kItems;
        owner.multipleChoice = true;
        owner.selectedIndices = {2, 0};
        owner.droppedDownList = unit.CheckList();
        const TOwnerScope scope(&owner);
        // TCheckMenuItem values start at 1, hence the minus one to reach the action at that
        // position.
        unit.CheckListMenu()->actions().at(static_cast<int>(c.item) - 1)->trigger();
        EXPECT_EQ(owner.selectedIndices, c.selected);
        EXPECT_EQ(ListTexts(*unit.CheckList()), c.shown);
        EXPECT_EQ(CheckedTexts(*unit.CheckList()), c.checked);
    }
}

TEST(ComboBoxNewUnit, WithoutAnOwnerInMultipleChoiceTheHandlersDoNothing)
{
    const TComboBoxNewUnit unit;
    FillList(*unit.CheckList(), kItems);
    TTestDropDownOwner single;
    single.droppedDownList = unit.List();
    // A null owner, then a single-choice owner whose dropped-down list is the plain list: in both,
    // every menu action must leave the check list, its marks and the owner untouched.
    for (TTestDropDownOwner *owner : {static_cast<TTestDropDownOwner *>(nullptr), &single}) {
        const TOwnerScope scope(owner);
        for (QAction *action : unit.CheckListMenu()->actions())
            action->trigger();
        EXPECT_EQ(ListTexts(*unit.CheckList()), kItems);
        EXPECT_TRUE(CheckedTexts(*unit.CheckList()).isEmpty());
    }
    EXPECT_TRUE(single.selectedIndices.isEmpty());
    EXPECT_EQ(single.closeUps, 0);

    // With no owner at all, closing, an Enter key, a mouse release and a deactivation must simply
    // return; the test passes as long as none of them throws or crashes.
    const TOwnerScope none(nullptr);
    CloseDropDown(true);
    // QChar(13) is the carriage return that Enter produces.
    TGlobalWindow::ListKeyPress(QChar(13));
    TGlobalWindow::ListMouseUp();
    QEvent deactivated(QEvent::ActivationChange);
    QApplication::sendEvent(unit.Form1(), &deactivated);
}

class DropDown : public ::testing::Test
{
protected:
    // Both lists hold kItems, and the owner starts in single choice with the plain list dropped
    // down; DropCheckList switches it to the check list.
    DropDown()
    {
        FillList(*unit.List(), kItems);
        FillList(*unit.CheckList(), kItems);
        owner.items = kItems;
        owner.droppedDownList = unit.List();
    }

    void DropCheckList()
    {
        owner.multipleChoice = true;
        owner.droppedDownList = unit.CheckList();
    }

    // Members are destroyed in reverse order, so the scope ends before the owner it installed, and
    // the unit, whose list the owner points to, outlives both.
    const TComboBoxNewUnit unit;
    TTestDropDownOwner owner;
    const TOwnerScope scope{&owner};
};

TEST_F(DropDown, ClosingTakesTheSelectedItemIntoTheOwnerOrLeavesIt)
{
    struct Case
    {
        bool takeChoice;
        const char *selected; // none when null
        bool freeText;
        int itemIndex;
        const char *text;
        int changes;
    };
    // Resetting with owner = {} gives itemIndex 7 and text "typed", so a case that expects these
    // values shows the owner kept its own. Taking with nothing selected clears the text unless
    // free text is allowed, and closing without taking changes nothing.
    const Case cases[] = {
        {true, "Борис", false, 1, "Борис", 1},
        {true, nullptr, false, -1, "", 0},
        {true, nullptr, true, -1, "typed", 0},
        {false, "Борис", false, 7, "typed", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.takeChoice << (c.selected ? c.selected : "-") << c.freeText);
        owner = {};
        owner.items = kItems;
        owner.droppedDownList = unit.List();
        owner.freeText = c.freeText;
        // Row -1 clears the current item; this is how "no selection" is set up.
        unit.List()->setCurrentRow(c.selected ? kItems.indexOf(c.selected) : -1);
        unit.Form1()->show();
        CloseDropDown(c.takeChoice);
        EXPECT_FALSE(unit.Form1()->isVisible());
        EXPECT_FALSE(owner.droppedDown);
        EXPECT_FALSE(owner.busy);
        EXPECT_EQ(owner.closeUps, 1);
        EXPECT_EQ(owner.itemIndex, c.itemIndex);
        EXPECT_EQ(owner.text, QString::fromUtf8(c.text));
        EXPECT_EQ(owner.changes, c.changes);
        // Only the case that took an item counts a change and marks the owner modified.
        EXPECT_EQ(owner.modified, c.changes == 1);
    }
}

TEST_F(DropDown, ClosingInMultipleChoiceChecksTheSelectedItemAndTakesAllCheckedOnes)
{
    DropCheckList();
    // Гошо is checked beforehand and Борис is current. Taking the choice checks Борис too and
    // reports both checked rows in row order, with itemIndex set to the current row.
    unit.CheckList()->item(kItems.indexOf("Гошо"))->setCheckState(Qt::Checked);
    unit.CheckList()->setCurrentRow(kItems.indexOf("Борис"));
    CloseDropDown(true);
    EXPECT_EQ(owner.selectedIndices, QList<int>({1, 3}));
    EXPECT_EQ(CheckedTexts(*unit.CheckList()), QStringList({"Борис", "Гошо"}));
    EXPECT_EQ(owner.itemIndex, 1);
    EXPECT_EQ(owner.closeUps, 1);
}

TEST_F(DropDown, NothingClosesWhileTheOwnerIsBusyOrForbidsIt)
{
    // A busy owner and one that forbids closing are both left dropped down with the default
    // itemIndex 7 and no close-up, and the busy mark keeps its value.
    for (const auto &[busy, doNotClose] : {std::pair{true, false}, std::pair{false, true}}) {
        owner.busy = busy;
        owner.doNotClose = doNotClose;
        CloseDropDown(true);
        EXPECT_TRUE(owner.droppedDown);
        EXPECT_EQ(owner.busy, busy);
        EXPECT_EQ(owner.closeUps, 0);
        EXPECT_EQ(owner.itemIndex, 7);
    }
}

TEST_F(DropDown, TheBusyMarkGoesAlsoWhenTheChangeNotificationFails)
{
    // The owner's change notification throws while the choice is taken. The busy mark must still
    // be cleared, no close-up is recorded because the throw comes first, and a later close must
    // still work.
    owner.onChange = [] { throw std::runtime_error("change failed"); };
    unit.List()->setCurrentRow(0);
    EXPECT_THROW(CloseDropDown(true), std::runtime_error);
    EXPECT_FALSE(owner.busy);
    EXPECT_EQ(owner.closeUps, 0);
    CloseDropDown(false); // the owner can be closed again
    EXPECT_EQ(owner.closeUps, 1);
}

// An error in a handler that Qt's event loop called is shown in the program's
// message box instead of going through the loop.
TEST_F(DropDown, AnErrorInAKeyHandlerIsShownInTheMessageBox)
{
    owner.onChange = [] { throw std::runtime_error("change failed"); };
    THintListBox &list = *unit.List();
    list.setCurrentRow(0);
    ModalDriver::BoxSeen box;
    // The driver answers the box that the error opens, reading its text and pressing OK;
    // Unexpected lists any other modal window, so an empty list means only that box appeared.
    ModalDriver driver({ModalDriver::ReadBoxAndOk(box)});
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(box.text, QStringLiteral("change failed"));
    EXPECT_TRUE(driver.Unexpected().isEmpty());
    EXPECT_FALSE(owner.busy);
    EXPECT_EQ(owner.closeUps, 0);
}

TEST_F(DropDown, KeysGoToTheOwnerEnterTakesTheChoiceEscapeDoesNot)
{
    THintListBox &list = *unit.List();
    list.setCurrentRow(kItems.indexOf("Вера"));
    // Typed keys reach the owner as characters, Backspace as \b, and do not close the drop-down.
    QTest::keyClick(&list, Qt::Key_X);
    QTest::keyClick(&list, Qt::Key_Backspace);
    EXPECT_EQ(owner.charsTyped, QStringLiteral("x\b"));
    EXPECT_EQ(owner.closeUps, 0);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(owner.closeUps, 1);
    EXPECT_EQ(owner.itemIndex, 2);

    owner.itemIndex = 7;
    QTest::keyClick(&list, Qt::Key_Y);
    // Escape closes without taking the choice, so the itemIndex 7 set just before stays, and the
    // list's typed text is emptied.
    QTest::keyClick(&list, Qt::Key_Escape);
    EXPECT_EQ(owner.closeUps, 2);
    EXPECT_EQ(owner.itemIndex, 7);
    EXPECT_EQ(owner.charsTyped, QStringLiteral("x\by"));
    EXPECT_EQ(list.TypedText(), "");
}

TEST_F(DropDown, AReleasedButtonClosesTakingTheChoiceUnlessACheckBoxWasClicked)
{
    unit.Form1()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(unit.Form1()));
    // In single choice a click on an item's text closes the drop-down and takes that item, Гошо at
    // row 3.
    Click(*unit.List(), TextPoint(*unit.List(), kItems.indexOf("Гошо")));
    EXPECT_EQ(owner.closeUps, 1);
    EXPECT_EQ(owner.itemIndex, 3);

    DropCheckList();
    unit.Form2()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(unit.Form2()));
    THintCheckListBox &checkList = *unit.CheckList();
    // A click on Ана's check box toggles it without closing; the CheckClicked mark it raises is
    // gone after the release, so the next click on Вера's text closes and takes the checked Ана
    // together with the current Вера.
    Click(checkList, CheckBoxPoint(checkList, 0));
    EXPECT_EQ(CheckedTexts(checkList), QStringList{"Ана"});
    EXPECT_EQ(owner.closeUps, 1);
    EXPECT_FALSE(TGlobalWindow::CheckClicked());
    Click(checkList, TextPoint(checkList, 2));
    EXPECT_EQ(owner.closeUps, 2);
    EXPECT_EQ(owner.selectedIndices, QList<int>({0, 2}));
    EXPECT_FALSE(unit.Form2()->isVisible());
}

TEST_F(DropDown, LosingTheActivationClosesTakingTheChoiceOnlyInMultipleChoice)
{
    for (const bool multiple : {false, true}) {
        SCOPED_TRACE(multiple);
        if (multiple)
            DropCheckList();
        // Set again in each round, because the first round closed the owner.
        owner.droppedDown = true;
        owner.itemIndex = 7;
        owner.droppedDownList->setCurrentRow(0);
        // ActivationChange is sent by hand to the drop-down form: single choice closes keeping
        // itemIndex 7, multiple choice closes taking row 0.
        QEvent deactivated(QEvent::ActivationChange);
        QApplication::sendEvent(owner.droppedDownList->window(), &deactivated);
        EXPECT_FALSE(owner.droppedDown);
        EXPECT_EQ(owner.itemIndex, multiple ? 0 : 7);
        EXPECT_TRUE(owner.parentShownActive.isEmpty()); // no parent form, so none shown active
    }
}

// The offscreen platform activates every window it shows, so another window
// takes the activation before the click; the owner keeps its drop-down open
// meanwhile.
TEST_F(DropDown, AClickOnTheFormMakesTheOwnersFormActive)
{
    owner.doNotClose = true;
    QWidget parentForm, other;
    owner.parentForm = &parentForm;
    unit.Form1()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(unit.Form1()));
    parentForm.show();
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }, 5000));

    const QPoint pos(2, 2);
    // The press goes to the form's window handle rather than to a widget, as a click from the
    // platform arrives.
    QMouseEvent press(QEvent::MouseButtonPress, pos, unit.Form1()->mapToGlobal(pos), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(unit.Form1()->windowHandle(), &press);
    ASSERT_TRUE(QTest::qWaitFor([&] { return parentForm.isActiveWindow(); }, 5000));
    // doNotClose keeps the drop-down open while the parent form takes the activation.
    EXPECT_TRUE(owner.droppedDown);
}

TEST(HookedForm, DrawsAOnePixelFrameInTheDarkFrameColour)
{
    // A 122 by 100 form, like the unit's forms, grabbed to an image: the corner and top-edge
    // pixels must have the palette's Shadow colour and the inside the Window colour.
    THookedForm form;
    const QImage image = form.grab().toImage();
    ASSERT_EQ(image.size(), QSize(122, 100) * image.devicePixelRatio());
    const QRgb frame = form.palette().color(QPalette::Shadow).rgb();
    EXPECT_EQ(image.pixel(0, 0), frame);
    EXPECT_EQ(image.pixel(121, 99), frame);
    EXPECT_EQ(image.pixel(60, 0), frame);
    EXPECT_EQ(image.pixel(60, 50), form.palette().color(QPalette::Window).rgb());
}

} // namespace
