// TSimpleMemData: the layer's in-memory data set, registered with the
// data-access manager under its component name.
#pragma once

#include "SimpleObjectList.h"
#include "SqlMemData.h"

class TSimpleMemData;

// The manager's in-memory data sets, owned in order of creation.
using TSimpleMemDataList = TSimpleObjectList<TSimpleMemData>;

class TSimpleMemData : public TSqlMemData
{
public:
    // Made by its list only (TSimpleMemDataList::Create).
    explicit TSimpleMemData(TSimpleMemDataList::Key key) : m_ownerList(&key.List()) {}

    TSimpleMemDataList &OwnerList() const { return *m_ownerList; }

    // Removes the data set from its list, which frees it. It must not be used
    // afterwards.
    void Release() { m_ownerList->Remove(this); }

private:
    TSimpleMemDataList *m_ownerList;
};
