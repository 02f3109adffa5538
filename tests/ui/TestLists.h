// Filling and reading the drop-down lists in the tests.
#pragma once

#include "HintListBox.h"
#include "ListBoxFilterEngine.h"

#include <QStringList>

// Adds `texts` with their positions in `texts` as values.
inline void FillList(THintListBox &list, const QStringList &texts)
{
    for (int i = 0; i < texts.size(); ++i)
        list.AddItem(texts[i], i);
}

inline QStringList ListTexts(const QListWidget &list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts.append(list.item(row)->text());
    return texts;
}

inline QStringList HiddenTexts(const TListBoxFilterEngine &engine)
{
    QStringList texts;
    for (const THiddenItem &item : engine.HiddenItems())
        texts.append(item.text);
    return texts;
}

inline QStringList CheckedTexts(const QListWidget &list)
{
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->checkState() == Qt::Checked)
            texts.append(list.item(row)->text());
    return texts;
}
