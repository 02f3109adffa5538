// The fields of a query data set's open result.
#pragma once

#include "FieldType.h"
#include "SqlRow.h"

#include <QVariant>

#include <cstddef>
#include <string>

class QIODevice;
class TSqlDataSet;

// One field of an open result: its definition and the current row's value,
// read from the row of the data set that made it.
class TSqlField
{
public:
    const std::string &FieldName() const { return m_name; }
    TFieldType DataType() const { return m_dataType; }
    // Declared size in bytes of a CHAR or VARCHAR as its text comes from the
    // connection (UTF-8, so room for 4 bytes a character), 0 for numbers,
    // dates and BLOBs.
    int Size() const { return m_size; }

    bool IsNull() const;
    QVariant Value() const;
    std::string AsString() const;
    // The value as a 32-bit integer; ESqlError when it is not a whole number.
    int AsInteger() const;

    // The native form of the value: for text the UTF-8 bytes padded with
    // zeros to Size() bytes; for numbers their machine representation (an
    // integer's Size() is 0 all the same); for BLOBs the content. Writes at
    // most `capacity` bytes into `buffer` and returns false for a null value.
    bool GetData(void *buffer, size_t capacity) const;
    // The content of a BLOB or text BLOB field appended at the device's
    // current position (text in the system code page, Windows-1251).
    void SaveToStream(QIODevice &stream) const;

private:
    friend class TSqlDataSet;
    TSqlField(const TSqlRow *row, int index) : m_row(row), m_index(index) {}
    const TSqlRow *m_row; // the data set's
    int m_index;
    std::string m_name;
    TFieldType m_dataType = TFieldType::ftUnknown;
    int m_size = 0;
};
