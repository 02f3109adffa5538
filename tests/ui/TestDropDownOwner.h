// A combo control for the tests of the drop-down lists: it keeps what the
// lists set in plain fields and counts the notifications.
#pragma once

#include "ComboBoxNew.h"
#include "DropDownOwner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Each query of the owner returns a public field and each setter stores into one, so a test
// arranges the state by writing fields and checks what a list did by reading them afterwards.
class TTestDropDownOwner : public TDropDownOwner
{
public:
    QWidget *parentForm = nullptr;
    // Gets one entry per ShowParentFormActive call, in call order.
    QList<bool> parentShownActive;
    QStringList items;
    int itemIndex = 7; // none of the tests' items: shows whether it was set
    QString text = QStringLiteral("typed");
    bool modified = false;
    bool multipleChoice = false;
    bool droppedDown = true;
    bool busy = false;
    bool doNotClose = false;
    bool freeText = false;
    QList<int> selectedIndices;
    THintListBox *droppedDownList = nullptr;
    int changes = 0;
    int closeUps = 0;
    QString charsTyped;
    // Runs on each Change after the count has grown, so a test can act or change fields from
    // inside the notification.
    std::function<void()> onChange;

    QWidget *ParentForm() const override { return parentForm; }
    void ShowParentFormActive(bool active) override { parentShownActive.append(active); }
    QStringList Items() const override { return items; }
    void SetItemIndex(int index) override { itemIndex = index; }
    void SetText(const QString &value) override { text = value; }
    void SetModified(bool value) override { modified = value; }
    bool MultipleChoice() const override { return multipleChoice; }
    bool DroppedDown() const override { return droppedDown; }
    void SetDroppedDown(bool value) override { droppedDown = value; }
    bool Busy() const override { return busy; }
    void SetBusy(bool value) override { busy = value; }
    bool DoNotClose() const override { return doNotClose; }
    bool FreeText() const override { return freeText; }
    QList<int> SelectedIndices() const override { return selectedIndices; }
    void SetSelectedIndices(const QList<int> &indices) override { selectedIndices = indices; }
    THintListBox *DroppedDownList() const override { return droppedDownList; }
    void Change() override
    {
        ++changes;
        if (onChange)
            onChange();
    }
    void CloseUp() override { ++closeUps; }
    // Keeps every typed character in order, so a test can compare the whole sequence.
    void CharTyped(QChar key) override { charsTyped += key; }
};

// Makes an owner the unit's owner for one scope.
class TOwnerScope
{
public:
    // Installs the owner on construction and sets the owner to null on destruction, so an owner is
    // never left installed after its scope. A nested scope therefore leaves null behind on exit,
    // not the outer owner.
    explicit TOwnerScope(TDropDownOwner *owner) { SetDropDownOwner(owner); }
    ~TOwnerScope() { SetDropDownOwner(nullptr); }
    TOwnerScope(const TOwnerScope &) = delete;
    TOwnerScope &operator=(const TOwnerScope &) = delete;
};
