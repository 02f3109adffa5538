// The list box under the drop-down lists: each item carries a value, the
// index of the owner's item it stands for, so that an item taken out by
// filtering and put back still names the same owner's item. Sorted, the list
// orders its items as its reader expects (see CompareCodePageText).
#pragma once

#include <QListWidget>
#include <QString>

class TValueListBox : public QListWidget
{
    Q_OBJECT

public:
    explicit TValueListBox(QWidget *parent = nullptr);

    // Adds an item carrying `value`, the index of the owner's item it stands for.
    void AddItem(const QString &text, int value);
    static int ItemValue(const QListWidgetItem *item);

protected:
    // The item AddItem adds; a list with check boxes makes checkable ones.
    virtual QListWidgetItem *NewItem(const QString &text, int value) const;
};
