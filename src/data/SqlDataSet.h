// The database access framework's query data set, built on QtSql: a text of
// lines with ":name" placeholders, a parameter list, and an open result with
// typed fields.
//
// Text is UTF-8 in std::string. Text BLOBs are given as text, decoded from
// the connection's character set, so a text stored as VARCHAR and one stored
// as BLOB SUB_TYPE TEXT read the same.
#pragma once

#include "SqlConnection.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QIODevice;

// Data types of parameters and fields.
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

class TSqlDataSet;

// One field of an open result: its definition and the current row's value.
class TSqlField
{
public:
    const std::string &FieldName() const { return m_name; }
    TFieldType DataType() const { return m_dataType; }
    // Declared size: characters (bytes for Firebird) of a CHAR or VARCHAR,
    // 0 for numbers, dates and BLOBs.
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
    TSqlField(const TSqlDataSet *owner, int index) : m_owner(owner), m_index(index) {}
    const TSqlDataSet *m_owner;
    int m_index;
    std::string m_name;
    TFieldType m_dataType = TFieldType::ftUnknown;
    int m_size = 0;
};

class TSqlDataSet
{
public:
    TSqlDataSet() = default;
    ~TSqlDataSet();
    TSqlDataSet(const TSqlDataSet &) = delete;
    TSqlDataSet &operator=(const TSqlDataSet &) = delete;

    void SetConnection(TSqlConnection *connection);
    TSqlConnection *Connection() const { return m_connection; }

    // The text as lines. Assigning closes the data set and rebuilds Params()
    // from the placeholders; parameters it had keep their values.
    void SetSQL(const std::string &text);
    // Every line followed by CR LF.
    std::string SQL() const;

    TSqlParams &Params() { return m_params; }

    // Runs the text and opens its result, positioned on the first row.
    void Open();
    // Runs the text without a result; returns the affected row count.
    int ExecSQL();
    void Close();
    bool Active() const { return m_active; }
    // Back to the first row of the open result.
    void First();
    void Next();
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return !m_active || !m_hasRows; }

    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    // ESqlError "Field index out of range" for a bad position.
    TSqlField &Fields(int index) const;
    TSqlField *FindField(const std::string &name) const;
    // FindField, raising ESqlError "Field 'name' not found" for none.
    TSqlField &FieldByName(const std::string &name) const;

private:
    friend class TSqlConnection;
    friend class TSqlField;
    void Run(bool open);
    void ReadFieldDefs();
    void ReadRow();
    QVariant RowValue(int index) const;

    TSqlConnection *m_connection = nullptr;
    std::vector<std::string> m_lines;
    TSqlParams m_params;
    // Placeholder names in order of appearance (one per occurrence) and the
    // text with each placeholder replaced by "?".
    std::vector<std::string> m_placeholders;
    std::string m_driverText;

    std::unique_ptr<QSqlQuery> m_query;
    std::vector<std::unique_ptr<TSqlField>> m_fields;
    std::vector<QVariant> m_row;
    std::vector<bool> m_fixedChar; // Firebird CHAR: trailing blanks dropped
    bool m_active = false;
    bool m_eof = true;
    bool m_hasRows = false;
};

// Splits a statement text at its ":name" placeholders. Quoted texts ('...'
// and "..."), comments and the "::" cast are not placeholders. Gives the
// placeholder names in order of appearance (one per occurrence) and the text
// with each placeholder replaced by "?".
void ParsePlaceholders(const std::string &text, std::vector<std::string> &names, std::string &driverText);
