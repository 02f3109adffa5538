// The framework's in-memory data set: field definitions and rows of values,
// filled from an open query data set.
#pragma once

#include "SqlDataSet.h"

#include <QVariant>

#include <string>
#include <vector>

struct TSqlMemFieldDef {
    std::string name;
    TFieldType dataType = TFieldType::ftUnknown;
    int size = 0;
};

class TSqlMemData
{
public:
    TSqlMemData() = default;
    virtual ~TSqlMemData() = default;
    TSqlMemData(const TSqlMemData &) = delete;
    TSqlMemData &operator=(const TSqlMemData &) = delete;

    // The component name must be an identifier (a letter or "_", then
    // letters, digits and "_"); any other name fails with ESqlError
    // "'name' is not a valid component name" and the name stays.
    void SetName(const std::string &name);
    const std::string &Name() const { return m_name; }

    const std::vector<TSqlMemFieldDef> &FieldDefs() const { return m_fieldDefs; }
    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    // The value of a field in a row; ESqlError for a missing field or row.
    QVariant Value(int row, const std::string &fieldName) const;
    int FieldIndex(const std::string &fieldName) const;

    // Appends the rows of an open data set. Nothing when the source is none,
    // has no fields or is not open. Without fields of its own the data set
    // first takes the source's field structure. Each source field goes into
    // the same-named field when their types are compatible. The source is
    // left after its last row.
    void FillFrom(TSqlDataSet *source);

private:
    std::string m_name;
    std::vector<TSqlMemFieldDef> m_fieldDefs;
    std::vector<std::vector<QVariant>> m_rows;
};
