/*
 * Maps between the layer's field types and Qt's value types, and turns a value into text. The two
 * mappings are not inverses of each other. ftMemo goes to QString, which maps back to ftString,
 * and unsigned Qt integers map to the signed field type of the same width.
 */
#include "FieldType.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

QMetaType MetaTypeOf(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        return QMetaType::fromType<QString>();
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
        return QMetaType::fromType<int>();
    case TFieldType::ftLargeint:
        return QMetaType::fromType<qlonglong>();
    case TFieldType::ftBoolean:
        return QMetaType::fromType<bool>();
    case TFieldType::ftFloat:
        return QMetaType::fromType<double>();
    case TFieldType::ftDate:
        return QMetaType::fromType<QDate>();
    case TFieldType::ftTime:
        return QMetaType::fromType<QTime>();
    case TFieldType::ftDateTime:
        return QMetaType::fromType<QDateTime>();
    case TFieldType::ftBlob:
        return QMetaType::fromType<QByteArray>();
    case TFieldType::ftUnknown:
        break;
    }
    // ftUnknown gets a default-constructed, invalid QMetaType.
    return {};
}

TFieldType FieldTypeOf(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
        return TFieldType::ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt:
        return TFieldType::ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return TFieldType::ftLargeint;
    case QMetaType::Bool:
        return TFieldType::ftBoolean;
    case QMetaType::Double:
    case QMetaType::Float:
        return TFieldType::ftFloat;
    case QMetaType::QDate:
        return TFieldType::ftDate;
    case QMetaType::QTime:
        return TFieldType::ftTime;
    case QMetaType::QDateTime:
        return TFieldType::ftDateTime;
    case QMetaType::QByteArray:
        return TFieldType::ftBlob;
    // Any type not listed, QString and unknown types included, falls back to a string field.
    default:
        return TFieldType::ftString;
    }
}

std::string VariantText(const QVariant &value)
{
    // A null variant gives an empty string, so a null and an empty text read the same.
    if (value.isNull())
        return {};
    // Bytes are copied unchanged instead of going through toString, which would decode them as
    // UTF-8.
    if (value.metaType().id() == QMetaType::QByteArray)
        return value.toByteArray().toStdString();
    return value.toString().toStdString();
}
