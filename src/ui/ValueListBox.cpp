#include "ValueListBox.h"

#include "CodePage.h"

namespace {

// An item of a sorted list stands where its reader looks for it: letter case
// ignored, Cyrillic in the order of the alphabet (CompareCodePageText), not
// in the order of the characters' codes.
class TValueListItem : public QListWidgetItem
{
public:
    using QListWidgetItem::QListWidgetItem;

    bool operator<(const QListWidgetItem &other) const override
    {
        return CompareCodePageText(text().toStdString(), other.text().toStdString()) < 0;
    }
};

} // namespace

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
    auto *item = new TValueListItem(text);
    item->setData(Qt::UserRole, value);
    return item;
}
