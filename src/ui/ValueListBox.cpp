#include "ValueListBox.h"

TValueListBox::TValueListBox(QWidget *parent) : QListWidget(parent) {}

void TValueListBox::AddItem(const QString &text, int value)
{
    addItem(NewItem(text, value));
}

int TValueListBox::ItemValue(const QListWidgetItem *item)
{
    return item->data(Qt::UserRole).toInt();
}

QListWidgetItem *TValueListBox::NewItem(const QString &text, int value) const
{
    auto *item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, value);
    return item;
}
