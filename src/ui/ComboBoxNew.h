// The drop-down lists of a combo control: two borderless stay-on-top forms,
// one with a single-choice list and one with a check list for multiple
// choice, the check list's popup menu, and the handlers that tie them to the
// combo control that drops them down (the owner). The lists and forms know
// the owner only through its interface; what they report (a key, a released
// button, Escape, a lost activation, a filter that left nothing) reaches the
// handlers here, which close the drop-down.
#pragma once

#include "DropDownOwner.h"

#include <QChar>

#include <memory>

class QAction;
class QMenu;
class THintCheckListBox;
class THintListBox;
class THookedForm;

// Closes the owner's drop-down, taking the chosen item(s) into the owner when
// `takeChoice` is set. Nothing happens without an owner, while the owner is
// busy or while it forbids closing.
void CloseDropDown(bool takeChoice);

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
    // Escape in a list: closes the drop-down without taking the choice.
    static void ListEscape();
    // A drop-down form lost the activation: closes the drop-down, taking the
    // choice only in multiple choice.
    static void FormDeactivate();
    // A delayed filter text left a list empty: where free text is allowed,
    // closes the drop-down taking the choice (the typed text stays).
    static void ListFilteredEmpty();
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
