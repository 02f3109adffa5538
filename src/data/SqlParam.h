// The parameters of a query data set: each with a name, a data type, a value,
// a null state and a bound flag; the list finds them by name.
#pragma once

#include "FieldType.h"

#include <QByteArray>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One parameter: name, data type, value, null state and bound flag.
class TSqlParam
{
public:
    explicit TSqlParam(std::string name) : m_name(std::move(name)) {}
    virtual ~TSqlParam() = default;

    const std::string &Name() const { return m_name; }
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType type) { m_dataType = type; }
    bool Bound() const { return m_bound; }
    void SetBound(bool bound) { m_bound = bound; }

    // Null, keeping the data type.
    void Clear();
    bool IsNull() const { return m_value.isNull(); }

    // Each setter gives the parameter its data type and marks it bound.
    void SetAsInteger(int value);
    void SetAsSmallInt(std::int16_t value);
    void SetAsLargeInt(std::int64_t value);
    void SetAsString(const std::string &value);
    void SetAsMemo(const std::string &value);
    void SetAsBlob(const QByteArray &bytes);
    // A variant value; the data type follows the variant's type.
    void SetValue(const QVariant &value);

    const QVariant &Value() const { return m_value; }
    std::string AsString() const;
    int AsInteger() const;
    // The value as bytes (the text's UTF-8 bytes for a text value).
    QByteArray AsBlob() const;

    // Data type, value and bound flag of another parameter; the name stays.
    void AssignValue(const TSqlParam &source);
    // The value handed to the driver: typed for the data type, a null of
    // that type when the parameter is null.
    QVariant DriverValue() const;

private:
    std::string m_name;
    TFieldType m_dataType = TFieldType::ftUnknown;
    QVariant m_value;
    bool m_bound = false;
};

// An ordered list of owned parameters, found by name without regard to the
// case of the letters a to z.
class TSqlParams
{
public:
    TSqlParams() = default;
    TSqlParams(const TSqlParams &) = delete;
    TSqlParams &operator=(const TSqlParams &) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    TSqlParam &operator[](int index) const { return *m_items.at(index); }
    TSqlParam *FindParam(const std::string &name) const;
    // FindParam, raising ESqlError "Parameter 'name' not found" for none.
    TSqlParam &ParamByName(const std::string &name) const;
    TSqlParam &Add(std::unique_ptr<TSqlParam> param);
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TSqlParam>> m_items;
};
