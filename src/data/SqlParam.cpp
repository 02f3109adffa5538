/*
 * Each parameter keeps its value in a variant beside a data type. The typed setters fix that type
 * and SetValue infers it. DriverValue turns the pair into the variant bound to the QtSql driver.
 * The list owns its parameters and finds them by a linear scan.
 */
#include "SqlParam.h"

#include "SqlConnection.h"

// ---------------------------------------------------------------------------
// TSqlParam

void TSqlParam::Clear()
{
    // The bound flag is left as it is, so a bound parameter stays bound while null.
    m_value = QVariant();
}

void TSqlParam::SetAsInteger(int value)
{
    m_dataType = TFieldType::ftInteger;
    m_value = value;
    m_bound = true;
}

void TSqlParam::SetAsSmallInt(std::int16_t value)
{
    m_dataType = TFieldType::ftSmallint;
    // The 16-bit value is held widened to int; only the data type marks it as a small integer.
    m_value = static_cast<int>(value);
    m_bound = true;
}

void TSqlParam::SetAsLargeInt(std::int64_t value)
{
    m_dataType = TFieldType::ftLargeint;
    m_value = static_cast<qlonglong>(value);
    m_bound = true;
}

void TSqlParam::SetAsString(const std::string &value)
{
    m_dataType = TFieldType::ftString;
    m_value = QString::fromStdString(value);
    m_bound = true;
}

void TSqlParam::SetAsMemo(const std::string &value)
{
    m_dataType = TFieldType::ftMemo;
    m_value = QString::fromStdString(value);
    m_bound = true;
}

void TSqlParam::SetAsBlob(const QByteArray &bytes)
{
    m_dataType = TFieldType::ftBlob;
    m_value = bytes;
    m_bound = true;
}

void TSqlParam::SetValue(const QVariant &value)
{
    // An invalid variant only clears the value; the type and the bound flag stay as they were.
    if (!value.isValid()) {
        Clear();
        return;
    }
    // A text keeps the memo type that a parameter already has.
    const TFieldType type = FieldTypeOf(value.metaType());
    // After SetAsMemo, a QString keeps ftMemo, while an int switches the type to whatever
    // FieldTypeOf gives.
    if (type != TFieldType::ftString || m_dataType != TFieldType::ftMemo)
        m_dataType = type;
    m_value = value;
    m_bound = true;
}

std::string TSqlParam::AsString() const
{
    return VariantText(m_value);
}

int TSqlParam::AsInteger() const
{
    // A null gives 0 rather than an error.
    if (m_value.isNull())
        return 0;
    bool ok = false;
    const int value = m_value.toInt(&ok);
    if (!ok)
        throw ESqlError("'" + AsString() + "' is not a valid integer value");
    return value;
}

QByteArray TSqlParam::AsBlob() const
{
    if (m_value.isNull())
        return {};
    if (m_value.metaType().id() == QMetaType::QByteArray)
        return m_value.toByteArray();
    return m_value.toString().toUtf8();
}

void TSqlParam::AssignValue(const TSqlParam &source)
{
    m_dataType = source.m_dataType;
    m_value = source.m_value;
    m_bound = source.m_bound;
}

QVariant TSqlParam::DriverValue() const
{
    const QMetaType type = MetaTypeOf(DataType());
    // A null is sent as a null of the data type's meta type rather than as an untyped variant.
    if (IsNull())
        return QVariant(type);
    switch (DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        // Text goes through VariantText, so a non-text value in a text parameter is sent as its
        // text form.
        return QString::fromStdString(AsString());
    case TFieldType::ftBlob:
        return AsBlob();
    default: {
        QVariant value = Value();
        // For example, a QString "5" in an ftInteger parameter is converted to the int 5 before
        // binding.
        if (type.isValid() && value.metaType() != type)
            value.convert(type);
        return value;
    }
    }
}

// ---------------------------------------------------------------------------
// TSqlParams

TSqlParam *TSqlParams::FindParam(const std::string &name) const
{
    for (const auto &item : m_items)
        if (SameNameAscii(item->Name(), name))
            return item.get();
    return nullptr;
}

TSqlParam &TSqlParams::ParamByName(const std::string &name) const
{
    TSqlParam *param = FindParam(name);
    if (!param)
        throw ESqlError("Parameter '" + name + "' not found");
    return *param;
}

TSqlParam &TSqlParams::Add(std::unique_ptr<TSqlParam> param)
{
    // Names are not checked: a duplicate is added, but FindParam keeps returning the earlier
    // parameter.
    m_items.push_back(std::move(param));
    return *m_items.back();
}
