// TSimpleMemData: the layer's in-memory data set, registered with the
// data-access manager under its component name.
#pragma once

#include "SqlMemData.h"

#include <memory>
#include <vector>

class TSimpleMemData;

// An object list that owns its in-memory data sets, in order of creation.
// Removing one frees it.
class TSimpleMemDataList
{
public:
    TSimpleMemDataList() = default;
    ~TSimpleMemDataList();
    TSimpleMemDataList(const TSimpleMemDataList &) = delete;
    TSimpleMemDataList &operator=(const TSimpleMemDataList &) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    TSimpleMemData *operator[](int index) const { return m_items.at(index).get(); }
    void Add(std::unique_ptr<TSimpleMemData> memData);
    void Remove(TSimpleMemData *memData);

private:
    std::vector<std::unique_ptr<TSimpleMemData>> m_items;
};

class TSimpleMemData : public TSqlMemData
{
public:
    TSimpleMemData() = default;

    TSimpleMemDataList *OwnerList() const { return m_ownerList; }
    void SetOwnerList(TSimpleMemDataList *list) { m_ownerList = list; }

    // Removes the data set from its owner list, which frees it, or frees it
    // when it has none. It must not be used afterwards.
    void Release();

private:
    TSimpleMemDataList *m_ownerList = nullptr;
};
