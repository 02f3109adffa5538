// The drop-down lists of a combo control: two borderless stay-on-top forms,
// one with a single-choice list and one with a check list for multiple
// choice, the check list's popup menu, and the handlers that tie them to the
// combo control that drops them down (the owner).
#pragma once

#include <QChar>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class TDropDownOwner;
class THintCheckListBox;
class THintListBox;
class THookedForm;

// The owner of the list that is dropped down now; none unless an owner
// control has set itself. Not owned.
TDropDownOwner *DropDownOwner();
void SetDropDownOwner(TDropDownOwner *owner);

// Closes the owner's drop-down, taking the chosen item(s) into the owner when
// `takeChoice` is set. Nothing happens without an owner, while the owner is
// busy or while it forbids closing.
void CloseDropDown(bool takeChoice);

// Runs a handler that Qt's event loop calls (a key, a mouse button, a timer,
// a menu item, an activation): an error it raises is shown in the program's
// message box, since the loop cannot carry an exception on.
void RunEventHandler(const std::function<void()> &handler);

// The numbers of the check list's menu items.
enum class TCheckMenuItem
{
    MarkAll = 1,
    UnmarkAll = 2,
    Invert = 3,
    ShowMarked = 4,
    ShowUnmarked = 5,
};

// The event handlers of the lists and the menu. Each does nothing without an owner.
class TGlobalWindow
{
public:
    TGlobalWindow() = delete;

    // Enter closes the drop-down taking the choice; any other character goes to the owner.
    static void ListKeyPress(QChar key);
    // Closes the drop-down taking the choice, except in multiple choice
    // right after a check box was clicked.
    static void ListMouseUp();
    static void CheckListClickCheck();
    // Acts on the owner's selected indices (multiple choice only) by the
    // item's number (its data), then checks the check list's items by them.
    static void MenuClick(const QAction *item);

    // Whether a check box was clicked since the last mouse release.
    static bool CheckClicked();
};

// The unit's lists, built when the program starts and freed when it ends.
// Needs the QApplication; one at a time. The forms are never shown here.
class TComboBoxNewUnit
{
public:
    TComboBoxNewUnit();
    ~TComboBoxNewUnit();
    TComboBoxNewUnit(const TComboBoxNewUnit &) = delete;
    TComboBoxNewUnit &operator=(const TComboBoxNewUnit &) = delete;

    // The unit built now, or none.
    static TComboBoxNewUnit *Current();

    THookedForm *Form1() const { return m_form1.get(); }
    THintListBox *List() const { return m_list; }
    THookedForm *Form2() const { return m_form2.get(); }
    THintCheckListBox *CheckList() const { return m_checkList; }
    QMenu *CheckListMenu() const { return m_menu; }

private:
    std::unique_ptr<THookedForm> m_form1;
    THintListBox *m_list = nullptr; // owned by form 1
    std::unique_ptr<THookedForm> m_form2;
    THintCheckListBox *m_checkList = nullptr; // owned by form 2
    QMenu *m_menu = nullptr;                  // owned by form 2
};
