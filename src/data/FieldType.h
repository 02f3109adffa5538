// The data types of parameters and fields, and their one mapping to and
// from Qt's value types.
#pragma once

#include <QMetaType>

#include <string>

class QVariant;

enum class TFieldType {
    ftUnknown,  // no data type: a parameter that was never given a value
    ftString,   // CHAR, VARCHAR
    ftSmallint, // 16-bit integer
    ftInteger,  // 32-bit integer
    ftLargeint, // 64-bit integer
    ftBoolean,
    ftFloat,    // floating point and scaled numbers
    ftDate,
    ftTime,
    ftDateTime,
    ftBlob,     // raw bytes (BLOB SUB_TYPE 0, bytea)
    ftMemo,     // text of unlimited length (BLOB SUB_TYPE TEXT, text)
};

// The Qt type that carries a value of the data type; invalid for ftUnknown.
QMetaType MetaTypeOf(TFieldType type);

// The data type of a value of a Qt type: 16-bit, 32-bit and 64-bit integers,
// Boolean, floating point, date, time, date and time, bytes as a BLOB; every
// other type (text included) is a string.
TFieldType FieldTypeOf(QMetaType type);

// The text of a value: bytes as they are, any other value as its text (UTF-8);
// empty for a null.
std::string VariantText(const QVariant &value);
