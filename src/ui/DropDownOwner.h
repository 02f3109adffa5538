// The combo control that drops the unit's lists down: what the lists, their
// forms and the unit's handlers need of it. An owner control sets itself as
// the unit's owner (SetDropDownOwner) when it drops a list down.
#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;
class THintListBox;

class TDropDownOwner
{
public:
    virtual ~TDropDownOwner() = default;

    // The form the owner sits on; none is allowed.
    virtual QWidget *ParentForm() const = 0;
    // Draws the parent form as active or inactive while a drop-down form has
    // the activation (its caption then follows the drop-down's state).
    virtual void ShowParentFormActive(bool active) = 0;

    // The owner's own item list; each list item's value is an index into it.
    virtual QStringList Items() const = 0;
    virtual void SetItemIndex(int index) = 0;
    virtual void SetText(const QString &text) = 0;
    virtual void SetModified(bool modified) = 0;

    virtual bool MultipleChoice() const = 0;
    virtual bool DroppedDown() const = 0;
    virtual void SetDroppedDown(bool droppedDown) = 0;
    virtual bool Busy() const = 0;
    virtual void SetBusy(bool busy) = 0;
    virtual bool DoNotClose() const = 0;
    // Whether text that is not in the list is allowed.
    virtual bool FreeText() const = 0;

    // The item indices chosen in multiple choice.
    virtual QList<int> SelectedIndices() const = 0;
    virtual void SetSelectedIndices(const QList<int> &indices) = 0;

    // The list that is dropped down now (the unit's list or its check list).
    virtual THintListBox *DroppedDownList() const = 0;

    // The change notification; after a valid item index has been set the
    // owner may run further work of its own here.
    virtual void Change() = 0;
    // The close-up notification.
    virtual void CloseUp() = 0;
    // A character typed in a dropped-down list, handed on to the owner.
    virtual void CharTyped(QChar key) = 0;
};

// The owner of the list that is dropped down now; none unless an owner
// control has set itself. Not owned.
TDropDownOwner *DropDownOwner();
void SetDropDownOwner(TDropDownOwner *owner);
