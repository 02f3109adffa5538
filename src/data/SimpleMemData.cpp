/*
 * Owns data sets in a vector of unique pointers: the destructor frees the newest first, Remove
 * frees one found by address, and Release goes through the owner list or deletes a data set that
 * has none.
 */
#include "SimpleMemData.h"

#include <algorithm>

TSimpleMemDataList::~TSimpleMemDataList()
{
    // The newest data set goes first.
    while (!m_items.empty())
        m_items.pop_back();
}

void TSimpleMemDataList::Add(std::unique_ptr<TSimpleMemData> memData)
{
    m_items.push_back(std::move(memData));
}

void TSimpleMemDataList::Remove(TSimpleMemData *memData)
{
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto &item) { return item.get() == memData; });
    if (it == m_items.end())
        return;
    // Moved out first, so the data set is destroyed only after its slot has been erased.
    std::unique_ptr<TSimpleMemData> removed = std::move(*it);
    m_items.erase(it);
}

void TSimpleMemData::Release()
{
    if (m_ownerList)
        m_ownerList->Remove(this);
    else
        delete this;
}
