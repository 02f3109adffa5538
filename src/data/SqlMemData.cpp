/*
 * Copies the rows of an open query data set into memory as vectors of variants, one variant per
 * field definition. FillFrom first works out which source column feeds each definition, by name
 * and by compatible type group. It then walks the source from its first row. Value looks a field
 * up by name before it checks the row.
 */
#include "SqlMemData.h"

namespace {

bool IsIdentifier(const std::string &name)
{
    // ASCII only: "_1" passes, while "1a", "a-b" and the empty name do not.
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!(letter || (digit && i > 0)))
            return false;
    }
    return true;
}

// Types whose values can be copied into each other.
int TypeGroup(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        return 1;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
        return 2;
    case TFieldType::ftBoolean:
        return 3;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return 4;
    case TFieldType::ftBlob:
        return 5;
    case TFieldType::ftUnknown:
        break;
    }
    // FillFrom treats group 0 as matching nothing, not even another group 0.
    return 0;
}

} // namespace

void TSqlMemData::SetName(const std::string &name)
{
    if (!IsIdentifier(name))
        throw ESqlError("'" + name + "' is not a valid component name");
    m_name = name;
}

int TSqlMemData::FieldIndex(const std::string &fieldName) const
{
    // When two definitions share a name, the first one wins.
    for (size_t i = 0; i < m_fieldDefs.size(); ++i)
        if (SameNameAscii(m_fieldDefs[i].name, fieldName))
            return static_cast<int>(i);
    return -1;
}

QVariant TSqlMemData::Value(int row, const std::string &fieldName) const
{
    const int index = FieldIndex(fieldName);
    if (index < 0)
        throw ESqlError("Field '" + fieldName + "' not found");
    if (row < 0 || row >= RecordCount())
        throw ESqlError("Record index out of range");
    return m_rows[row][index];
}

void TSqlMemData::FillFrom(TSqlDataSet *source)
{
    if (!source || source->FieldCount() == 0 || !source->Active())
        return;
    // A later fill from another source keeps these definitions and matches that source's fields to
    // them by name.
    if (m_fieldDefs.empty()) {
        for (int i = 0; i < source->FieldCount(); ++i) {
            const TSqlField &field = source->Fields(i);
            m_fieldDefs.push_back({field.FieldName(), field.DataType(), field.Size()});
        }
    }
    // Which source field feeds which field of ours.
    std::vector<int> sourceOf(m_fieldDefs.size(), -1);
    for (size_t i = 0; i < m_fieldDefs.size(); ++i) {
        const TSqlField *field = source->FindField(m_fieldDefs[i].name);
        // An ftInteger source feeds an ftFloat definition (both group 2). An ftString source meant
        // for an ftInteger definition leaves it unmapped, so that column is null in every row.
        if (field && TypeGroup(field->DataType()) != 0
            && TypeGroup(field->DataType()) == TypeGroup(m_fieldDefs[i].dataType)) {
            // FindField gives a pointer, so the column index is found by comparing addresses.
            for (int j = 0; j < source->FieldCount(); ++j)
                if (&source->Fields(j) == field)
                    sourceOf[i] = j;
        }
    }
    // First rewinds, so rows the source had already passed are copied too.
    for (source->First(); !source->Eof(); source->Next()) {
        std::vector<QVariant> row(m_fieldDefs.size());
        for (size_t i = 0; i < m_fieldDefs.size(); ++i)
            if (sourceOf[i] >= 0)
                row[i] = source->Fields(sourceOf[i]).Value();
        m_rows.push_back(std::move(row));
    }
}
