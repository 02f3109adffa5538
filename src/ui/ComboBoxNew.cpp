/*
 * Builds the two drop-down forms, their lists and the check list's menu, and routes what the lists
 * report to the TGlobalWindow handlers through RunEventHandler. Each handler reads the current
 * owner from DropDownOwner(). The key, mouse, Escape, activation and filter handlers may close
 * through CloseDropDown, which hides the list's window, clears the dropped-down state, takes the
 * choice if asked and sends CloseUp, with the owner's busy flag stopping re-entry. g_unit is set
 * only once construction succeeds.
 */
#include "ComboBoxNew.h"

#include "EventHandler.h"
#include "HintListBox.h"
#include "HookedForm.h"
#include "ListBoxFilterEngine.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <array>
#include <stdexcept>
#include <utility>

namespace {

// The unit built now; the constructor refuses a second one and the destructor clears it.
TComboBoxNewUnit *g_unit = nullptr;
// Set by a check-box click and cleared by the next mouse release, which then keeps a
// multiple-choice drop-down open.
bool g_checkClicked = false;

constexpr char16_t kEnter = 13;

// The check list's menu, in the order of the item numbers.
constexpr std::array<const char *, 5> kCheckMenuCaptions = {
    "Маркирай всички",       "Отмаркирай всички",       "Обърни маркери",
    "Покажи само маркирани", "Покажи само немаркирани",
};

THintCheckListBox &UnitCheckList()
{
    // Calls made before the unit is built raise logic_error instead of dereferencing null.
    if (!g_unit)
        throw std::logic_error("The drop-down lists are not built");
    return *g_unit->CheckList();
}

// Sets the owner's item index as the owner's own setter does: a valid index
// brings its text and a change, an invalid one leaves none chosen.
void SetOwnerItemIndex(TDropDownOwner &owner, int index)
{
    const QStringList items = owner.Items();
    // With three items, index 2 sets the text to items[2], marks the owner modified and fires
    // Change; index 3 or -1 clears the index, and also the text unless free text is allowed.
    if (index >= 0 && index < items.size()) {
        owner.SetItemIndex(index);
        owner.SetText(items[index]);
        owner.SetModified(true);
        owner.Change();
    } else {
        owner.SetItemIndex(-1);
        if (!owner.FreeText())
            owner.SetText(QString());
    }
}

void TakeChoice(TDropDownOwner &owner, const THintListBox *list)
{
    const QListWidgetItem *selected = list ? list->currentItem() : nullptr;
    SetOwnerItemIndex(owner, selected ? THintListBox::ItemValue(selected) : -1);
    if (!owner.MultipleChoice())
        return;
    THintCheckListBox &checkList = UnitCheckList();
    // The current row counts as chosen even when its box is unchecked, so closing on an item marks
    // it.
    if (QListWidgetItem *current = checkList.currentItem())
        current->setCheckState(Qt::Checked);
    QList<int> chosen;
    // Values are collected, not rows: the list is sorted, so a row need not match an item index.
    for (int row = 0; row < checkList.count(); ++row)
        if (checkList.item(row)->checkState() == Qt::Checked)
            chosen.append(THintListBox::ItemValue(checkList.item(row)));
    owner.SetSelectedIndices(chosen);
}

void MarkCheckList(THintCheckListBox &checkList, const QList<int> &selected)
{
    for (int row = 0; row < checkList.count(); ++row) {
        QListWidgetItem *item = checkList.item(row);
        item->setCheckState(selected.contains(THintListBox::ItemValue(item)) ? Qt::Checked : Qt::Unchecked);
    }
}

// The form and its list report to the unit's handlers.
void ConnectFormAndList(THookedForm *form, THintListBox *list)
{
    QObject::connect(form, &THookedForm::Deactivated, [] { RunEventHandler(&TGlobalWindow::FormDeactivate); });
    QObject::connect(list, &THintListBox::KeyPressed,
                     [](QChar key) { RunEventHandler([key] { TGlobalWindow::ListKeyPress(key); }); });
    QObject::connect(list, &THintListBox::Escaped, [] { RunEventHandler(&TGlobalWindow::ListEscape); });
    QObject::connect(list, &THintListBox::MouseReleased, [] { RunEventHandler(&TGlobalWindow::ListMouseUp); });
    QObject::connect(&list->FilterEngine(), &TListBoxFilterEngine::EmptiedByText,
                     [] { RunEventHandler(&TGlobalWindow::ListFilteredEmpty); });
}

} // namespace

void CloseDropDown(bool takeChoice)
{
    TDropDownOwner *owner = DropDownOwner();
    // Busy makes a close that starts while another is running return at once.
    if (!owner || owner->Busy() || owner->DoNotClose())
        return;
    owner->SetBusy(true);
    try {
        THintListBox *list = owner->DroppedDownList();
        if (list)
            list->window()->hide();
        owner->SetDroppedDown(false);
        if (takeChoice)
            TakeChoice(*owner, list);
        owner->CloseUp();
    } catch (...) {
        owner->SetBusy(false);
        throw;
    }
    owner->SetBusy(false);
}

void TGlobalWindow::ListKeyPress(QChar key)
{
    TDropDownOwner *owner = DropDownOwner();
    if (!owner)
        return;
    // Enter (13) takes the choice; Escape never comes here, since the list emits Escaped for it
    // instead.
    if (key.unicode() == kEnter)
        CloseDropDown(true);
    else
        owner->CharTyped(key);
}

void TGlobalWindow::ListMouseUp()
{
    const TDropDownOwner *owner = DropDownOwner();
    if (!owner)
        return;
    // The flag is read and cleared in one step, so a click affects only the release right after
    // it.
    const bool checkClicked = std::exchange(g_checkClicked, false);
    if (!owner->MultipleChoice() || !checkClicked)
        CloseDropDown(true);
}

void TGlobalWindow::ListEscape()
{
    CloseDropDown(false);
}

void TGlobalWindow::FormDeactivate()
{
    // In single choice the drop-down closes without taking the current item.
    if (const TDropDownOwner *owner = DropDownOwner())
        CloseDropDown(owner->MultipleChoice());
}

void TGlobalWindow::ListFilteredEmpty()
{
    const TDropDownOwner *owner = DropDownOwner();
    if (owner && owner->FreeText())
        CloseDropDown(true);
}

void TGlobalWindow::CheckListClickCheck()
{
    g_checkClicked = true;
}

bool TGlobalWindow::CheckClicked()
{
    return g_checkClicked;
}

void TGlobalWindow::MenuClick(const QAction *item)
{
    TDropDownOwner *owner = DropDownOwner();
    if (!owner || !owner->MultipleChoice())
        return;
    THintCheckListBox &checkList = UnitCheckList();
    const int count = static_cast<int>(owner->Items().size());
    QList<int> selected = owner->SelectedIndices();
    // The action's data holds 1 to 5, set by the constructor in caption order.
    switch (static_cast<TCheckMenuItem>(item->data().toInt())) {
    case TCheckMenuItem::MarkAll:
        for (int index = 0; index < count; ++index)
            if (!selected.contains(index))
                selected.append(index);
        owner->SetSelectedIndices(selected);
        break;
    case TCheckMenuItem::UnmarkAll:
        for (int index = 0; index < count; ++index)
            selected.removeAll(index);
        owner->SetSelectedIndices(selected);
        break;
    case TCheckMenuItem::Invert:
        // removeAll returns the number of copies removed; zero means the index was unmarked, so it
        // is added. With count 3 and {0,2} selected, the result is {1}.
        for (int index = 0; index < count; ++index)
            if (selected.removeAll(index) == 0)
                selected.append(index);
        owner->SetSelectedIndices(selected);
        break;
    case TCheckMenuItem::ShowMarked:
        // The show filters change only what the open list shows, never the selection.
        if (owner->DroppedDown())
            checkList.FilterEngine().ShowOnly(selected);
        break;
    case TCheckMenuItem::ShowUnmarked:
        if (owner->DroppedDown()) {
            QList<int> unmarked;
            for (int index = 0; index < count; ++index)
                if (!selected.contains(index))
                    unmarked.append(index);
            checkList.FilterEngine().ShowOnly(unmarked);
        }
        break;
    default:
        throw std::invalid_argument("Unknown menu item number " + std::to_string(item->data().toInt()));
    }
    // This runs after every item, so the check marks follow the owner's selection.
    MarkCheckList(checkList, owner->SelectedIndices());
}

// Form 1 with its list, then form 2 with its check list, then the check
// list's menu, owned by form 2.
TComboBoxNewUnit::TComboBoxNewUnit()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw std::logic_error("The drop-down lists need the application object");
    if (g_unit)
        throw std::logic_error("The drop-down lists are built already");

    m_form1 = std::make_unique<THookedForm>();
    // Created without a parent; FillWith places it in form 1, which then deletes it.
    m_list = new THintListBox;
    m_form1->FillWith(m_list);
    m_list->setSortingEnabled(true);
    ConnectFormAndList(m_form1.get(), m_list);

    m_form2 = std::make_unique<THookedForm>();
    m_checkList = new THintCheckListBox;
    m_form2->FillWith(m_checkList);
    m_checkList->setSortingEnabled(true);
    ConnectFormAndList(m_form2.get(), m_checkList);
    // A check-box click sets g_checkClicked ahead of the MouseReleased that follows it.
    QObject::connect(m_checkList, &THintCheckListBox::CheckBoxClicked, &TGlobalWindow::CheckListClickCheck);

    m_menu = new QMenu(m_form2.get());
    for (size_t i = 0; i < kCheckMenuCaptions.size(); ++i) {
        QAction *action = m_menu->addAction(QString::fromUtf8(kCheckMenuCaptions[i]));
        action->setData(static_cast<int>(i) + 1);
    }
    QObject::connect(m_menu, &QMenu::triggered,
                     [](const QAction *item) { RunEventHandler([item] { TGlobalWindow::MenuClick(item); }); });
    m_checkList->setContextMenuPolicy(Qt::CustomContextMenu);
    // With the menu as context, the connection lasts only as long as the menu; pos is in viewport
    // coordinates, hence the mapping.
    QObject::connect(m_checkList, &QWidget::customContextMenuRequested, m_menu,
                     [list = m_checkList, menu = m_menu](const QPoint &pos) {
                         menu->popup(list->viewport()->mapToGlobal(pos));
                     });
    g_unit = this;
}

TComboBoxNewUnit::~TComboBoxNewUnit()
{
    // The globals are cleared first; resetting each form then deletes its list and, with form 2,
    // the menu.
    g_unit = nullptr;
    g_checkClicked = false;
    m_form1.reset();
    m_form2.reset();
}

TComboBoxNewUnit *TComboBoxNewUnit::Current()
{
    return g_unit;
}
