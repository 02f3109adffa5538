#include "SqlDataSet.h"

#include "CodePage.h"

#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <ibase.h>

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

bool IsNameChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
           || c >= 0x80;
}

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
    return {};
}

// The value that a parameter hands to the driver: typed for its data type,
// a null of that type when it is null.
QVariant DriverValue(const TSqlParam &param)
{
    const QMetaType type = MetaTypeOf(param.DataType());
    if (param.IsNull())
        return QVariant(type);
    switch (param.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        return QString::fromStdString(param.AsString());
    case TFieldType::ftBlob:
        return param.AsBlob();
    default: {
        QVariant value = param.Value();
        if (type.isValid() && value.metaType() != type)
            value.convert(type);
        return value;
    }
    }
}

// Firebird: the server's description of a prepared statement's columns
// (output) or parameters (input), read through the client library, which the
// Qt driver has already loaded.
struct TFirebirdVar {
    short sqlType;  // without the nullable bit
    short subType;  // 1 marks a text BLOB
    short scale;
};

std::vector<TFirebirdVar> FirebirdDescribe(QSqlQuery &query, const std::string &clientLibrary, bool input,
                                           int count)
{
    using DescribeFn = ISC_STATUS (*)(ISC_STATUS *, isc_stmt_handle *, unsigned short, XSQLDA *);
    using InterpretFn = ISC_LONG (*)(char *, unsigned int, const ISC_STATUS **);

    const QVariant handle = query.result()->handle();
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(isc_stmt_handle))
        throw ESqlError("The Firebird driver gives no statement handle");
    isc_stmt_handle stmt = *static_cast<const isc_stmt_handle *>(handle.constData());

    const std::string library = clientLibrary.empty() ? "libfbclient.so.2" : clientLibrary;
    void *lib = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        lib = dlopen(library.c_str(), RTLD_NOW);
    if (!lib)
        throw ESqlError("Cannot load the client library " + library);
    struct Closer {
        void *lib;
        ~Closer() { dlclose(lib); }
    } closer{lib};
    const char *describeName = input ? "isc_dsql_describe_bind" : "isc_dsql_describe";
    auto describe = reinterpret_cast<DescribeFn>(dlsym(lib, describeName));
    auto interpret = reinterpret_cast<InterpretFn>(dlsym(lib, "fb_interpret"));
    if (!describe || !interpret)
        throw ESqlError("The client library " + library + " lacks " + describeName);

    std::vector<TFirebirdVar> vars;
    if (count <= 0)
        return vars;
    std::unique_ptr<XSQLDA, decltype(&std::free)> sqlda(
        static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(count))), &std::free);
    if (!sqlda)
        throw std::bad_alloc();
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = static_cast<ISC_SHORT>(count);
    ISC_STATUS_ARRAY status{};
    if (describe(status, &stmt, SQLDA_VERSION1, sqlda.get())) {
        char text[512];
        const ISC_STATUS *vector = status;
        std::string message;
        while (interpret(text, sizeof text, &vector) > 0)
            message += (message.empty() ? "" : " ") + std::string(text);
        throw ESqlError(message);
    }
    for (int i = 0; i < count && i < sqlda->sqld; ++i) {
        const XSQLVAR &var = sqlda->sqlvar[i];
        vars.push_back({static_cast<short>(var.sqltype & ~1), var.sqlsubtype, var.sqlscale});
    }
    return vars;
}

bool IsBooleanText(const QString &text)
{
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("false"))
        return true;
    bool ok = false;
    word.toLongLong(&ok);
    return ok;
}

// Firebird's Qt driver turns a value into a parameter's server type without
// checking: a text that is no number becomes 0, a number too large for a
// SMALLINT is cut, a text that is no date becomes 17 November 1858 and any
// text is a true Boolean. Such a value is refused here, before the statement
// runs.
void CheckFirebirdValue(const TFirebirdVar &var, const QVariant &value, const std::string &name)
{
    if (value.isNull())
        return;
    const auto refuse = [&](const char *what) {
        throw ESqlError("'" + value.toString().toStdString() + "' is not a valid " + what);
    };
    long long low = 0, high = 0;
    switch (var.sqlType) {
    case SQL_TYPE_DATE:
        if (!value.toDate().isValid())
            refuse("date");
        return;
    case SQL_TYPE_TIME:
        if (!value.toTime().isValid())
            refuse("time");
        return;
    case SQL_TIMESTAMP:
        if (!value.toDateTime().isValid())
            refuse("date and time");
        return;
    case SQL_BOOLEAN:
        if (value.metaType().id() == QMetaType::QString && !IsBooleanText(value.toString()))
            refuse("boolean value");
        return;
    case SQL_SHORT:
        low = -32768, high = 32767;
        break;
    case SQL_LONG:
        low = INT32_MIN, high = INT32_MAX;
        break;
    case SQL_INT64:
        low = LLONG_MIN, high = LLONG_MAX;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        if (value.metaType().id() == QMetaType::QString) {
            bool ok = false;
            value.toString().trimmed().toDouble(&ok);
            if (!ok)
                throw ESqlError("'" + value.toString().toStdString() + "' is not a valid floating point value");
        }
        return;
    default:
        return;
    }
    if (var.scale != 0) {
        // Scaled numbers: the driver converts from floating point and cuts
        // the scaled value to the storage type without a check.
        bool ok = false;
        const double number = value.metaType().id() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                                          : value.toDouble(&ok);
        if (!ok)
            refuse("floating point value");
        const double scaled = number * std::pow(10.0, -var.scale);
        if (!std::isfinite(scaled) || scaled < static_cast<double>(low)
            || scaled >= static_cast<double>(high) + 1.0)
            throw ESqlError("Value " + value.toString().toStdString() + " is out of range for parameter '" + name
                            + "'");
        return;
    }
    bool ok = false;
    const long long number = value.metaType().id() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                                        : value.toLongLong(&ok);
    if (!ok)
        throw ESqlError("'" + value.toString().toStdString() + "' is not a valid integer value");
    if (number < low || number > high)
        throw ESqlError("Value " + std::to_string(number) + " is out of range for parameter '" + name + "'");
}

} // namespace

// ---------------------------------------------------------------------------
// Placeholders

void ParsePlaceholders(const std::string &text, std::vector<std::string> &names, std::string &driverText)
{
    names.clear();
    driverText.clear();
    driverText.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    auto copyUntil = [&](size_t end) {
        end = std::min(end, n);
        driverText.append(text, i, end - i);
        i = end;
    };
    while (i < n) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            const size_t close = text.find(c, i + 1);
            copyUntil(close == std::string::npos ? n : close + 1);
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            copyUntil(text.find('\n', i));
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t close = text.find("*/", i + 2);
            copyUntil(close == std::string::npos ? n : close + 2);
        } else if (c == ':' && i + 1 < n && text[i + 1] == ':') {
            copyUntil(i + 2);
        } else if (c == ':' && i + 1 < n && IsNameChar(static_cast<unsigned char>(text[i + 1]))) {
            size_t end = i + 1;
            while (end < n && IsNameChar(static_cast<unsigned char>(text[end])))
                ++end;
            names.push_back(text.substr(i + 1, end - i - 1));
            driverText += '?';
            i = end;
        } else {
            driverText += c;
            ++i;
        }
    }
}

// ---------------------------------------------------------------------------
// TSqlParam

void TSqlParam::Clear()
{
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
    m_value = Q(value);
    m_bound = true;
}

void TSqlParam::SetAsMemo(const std::string &value)
{
    m_dataType = TFieldType::ftMemo;
    m_value = Q(value);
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
    if (!value.isValid()) {
        Clear();
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
        m_dataType = TFieldType::ftSmallint;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
        m_dataType = TFieldType::ftInteger;
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        m_dataType = TFieldType::ftLargeint;
        break;
    case QMetaType::Bool:
        m_dataType = TFieldType::ftBoolean;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        m_dataType = TFieldType::ftFloat;
        break;
    case QMetaType::QDate:
        m_dataType = TFieldType::ftDate;
        break;
    case QMetaType::QTime:
        m_dataType = TFieldType::ftTime;
        break;
    case QMetaType::QDateTime:
        m_dataType = TFieldType::ftDateTime;
        break;
    case QMetaType::QByteArray:
        m_dataType = TFieldType::ftBlob;
        break;
    default:
        if (m_dataType != TFieldType::ftMemo)
            m_dataType = TFieldType::ftString;
        break;
    }
    m_value = value;
    m_bound = true;
}

std::string TSqlParam::AsString() const
{
    if (m_value.isNull())
        return {};
    if (m_value.metaType().id() == QMetaType::QByteArray)
        return m_value.toByteArray().toStdString();
    return m_value.toString().toStdString();
}

int TSqlParam::AsInteger() const
{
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
    m_items.push_back(std::move(param));
    return *m_items.back();
}

// ---------------------------------------------------------------------------
// TSqlField

bool TSqlField::IsNull() const
{
    return m_owner->RowValue(m_index).isNull();
}

QVariant TSqlField::Value() const
{
    return m_owner->RowValue(m_index);
}

std::string TSqlField::AsString() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QByteArray)
        return value.toByteArray().toStdString();
    return value.toString().toStdString();
}

int TSqlField::AsInteger() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    bool ok = false;
    const int result = value.metaType().id() == QMetaType::QString ? value.toString().trimmed().toInt(&ok)
                                                                    : value.toInt(&ok);
    if (!ok)
        throw ESqlError("'" + AsString() + "' is not a valid integer value");
    return result;
}

bool TSqlField::GetData(void *buffer, size_t capacity) const
{
    const QVariant value = Value();
    if (value.isNull())
        return false;
    auto put = [&](const void *data, size_t size) {
        std::memcpy(buffer, data, std::min(size, capacity));
    };
    switch (m_dataType) {
    case TFieldType::ftSmallint: {
        const std::int16_t v = static_cast<std::int16_t>(value.toInt());
        put(&v, sizeof v);
        break;
    }
    case TFieldType::ftInteger: {
        const std::int32_t v = value.toInt();
        put(&v, sizeof v);
        break;
    }
    case TFieldType::ftLargeint: {
        const std::int64_t v = value.toLongLong();
        put(&v, sizeof v);
        break;
    }
    case TFieldType::ftBoolean: {
        const std::uint16_t v = value.toBool() ? 1 : 0;
        put(&v, sizeof v);
        break;
    }
    case TFieldType::ftFloat: {
        const double v = value.toDouble();
        put(&v, sizeof v);
        break;
    }
    default: {
        // Text (and dates, as ISO text): the bytes, zero-padded to the size.
        const QByteArray bytes = value.metaType().id() == QMetaType::QByteArray ? value.toByteArray()
                                                                                : value.toString().toUtf8();
        const size_t size = std::max(static_cast<size_t>(m_size), static_cast<size_t>(bytes.size()));
        std::memset(buffer, 0, std::min(size, capacity));
        put(bytes.constData(), static_cast<size_t>(bytes.size()));
        break;
    }
    }
    return true;
}

void TSqlField::SaveToStream(QIODevice &stream) const
{
    const QVariant value = Value();
    QByteArray bytes;
    if (m_dataType == TFieldType::ftBlob)
        bytes = value.toByteArray();
    else if (m_dataType == TFieldType::ftMemo)
        bytes = QByteArray::fromStdString(Utf8ToWin1251(value.toString().toStdString()));
    else
        throw ESqlError("Field '" + m_name + "' is not a BLOB field");
    if (!bytes.isEmpty() && stream.write(bytes) != bytes.size())
        throw ESqlError("Cannot write field '" + m_name + "' to the stream: " + stream.errorString().toStdString());
}

// ---------------------------------------------------------------------------
// TSqlDataSet

TSqlDataSet::~TSqlDataSet()
{
    Close();
    if (m_connection)
        m_connection->Detach(this);
}

void TSqlDataSet::SetConnection(TSqlConnection *connection)
{
    if (connection == m_connection)
        return;
    Close();
    if (m_connection)
        m_connection->Detach(this);
    m_connection = connection;
    if (m_connection)
        m_connection->Attach(this);
}

void TSqlDataSet::SetSQL(const std::string &text)
{
    Close();
    m_lines.clear();
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            m_lines.push_back(text.substr(start));
            break;
        }
        m_lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }

    // The parameters follow the placeholders, one per name in order of first
    // appearance; a name the list had before keeps its value.
    ParsePlaceholders(text, m_placeholders, m_driverText);
    std::vector<std::unique_ptr<TSqlParam>> rebuilt;
    for (const std::string &name : m_placeholders) {
        const bool seen = std::any_of(rebuilt.begin(), rebuilt.end(),
                                      [&](const auto &param) { return SameNameAscii(param->Name(), name); });
        if (seen)
            continue;
        auto param = std::make_unique<TSqlParam>(name);
        if (const TSqlParam *old = m_params.FindParam(name))
            param->AssignValue(*old);
        rebuilt.push_back(std::move(param));
    }
    m_params.Clear();
    for (auto &param : rebuilt)
        m_params.Add(std::move(param));
}

std::string TSqlDataSet::SQL() const
{
    std::string text;
    for (const std::string &line : m_lines)
        text += line + "\r\n";
    return text;
}

void TSqlDataSet::Open()
{
    Run(true);
}

int TSqlDataSet::ExecSQL()
{
    Run(false);
    const int rows = m_query ? m_query->numRowsAffected() : 0;
    m_query.reset();
    return rows;
}

void TSqlDataSet::Run(bool open)
{
    Close();
    if (!m_connection)
        throw ESqlError("The data set has no connection");
    // Every placeholder needs a value of a known type before anything runs.
    for (const std::string &name : m_placeholders) {
        const TSqlParam *param = m_params.FindParam(name);
        if (!param || param->DataType() == TFieldType::ftUnknown)
            throw ESqlError("No value for parameter '" + name + "'");
    }
    m_connection->Open();

    m_query = std::make_unique<QSqlQuery>(m_connection->Database());
    // Rows are read as the caller moves on and not kept: a long result never
    // stays in memory whole.
    m_query->setForwardOnly(true);
    bool ok;
    if (m_placeholders.empty()) {
        ok = m_query->exec(Q(m_driverText));
    } else {
        ok = m_query->prepare(Q(m_driverText));
        if (ok) {
            std::vector<TFirebirdVar> inputs;
            if (m_connection->Database().driverName() == QLatin1String("QIBASE"))
                inputs = FirebirdDescribe(*m_query, m_connection->VendorLib(), true,
                                          static_cast<int>(m_placeholders.size()));
            for (size_t i = 0; i < m_placeholders.size(); ++i) {
                const QVariant value = DriverValue(*m_params.FindParam(m_placeholders[i]));
                if (i < inputs.size())
                    CheckFirebirdValue(inputs[i], value, m_placeholders[i]);
                m_query->addBindValue(value);
            }
            ok = m_query->exec();
        }
    }
    if (!ok) {
        const std::string message = m_query->lastError().text().toStdString();
        m_query.reset();
        throw ESqlError(message);
    }
    if (!open)
        return;
    if (!m_query->isSelect()) {
        m_query.reset();
        throw ESqlError("The statement returned no result set");
    }
    ReadFieldDefs();
    m_active = true;
    m_hasRows = m_query->next();
    m_eof = !m_hasRows;
    if (m_hasRows)
        ReadRow();
}

void TSqlDataSet::ReadFieldDefs()
{
    const QSqlRecord record = m_query->record();
    const bool firebird = m_connection->Database().driverName() == QLatin1String("QIBASE");
    std::vector<short> subTypes;
    for (int i = 0; i < record.count(); ++i) {
        if (firebird && record.field(i).metaType().id() == QMetaType::QByteArray) {
            for (const TFirebirdVar &var :
                 FirebirdDescribe(*m_query, m_connection->VendorLib(), false, record.count()))
                subTypes.push_back(var.subType);
            break;
        }
    }
    m_fields.clear();
    m_fixedChar.assign(record.count(), false);
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField f = record.field(i);
        auto field = std::unique_ptr<TSqlField>(new TSqlField(this, i));
        field->m_name = f.name().toStdString();
        const int sqlType = firebird ? (f.typeID() & ~1) : f.typeID();
        switch (f.metaType().id()) {
        case QMetaType::QString:
            // PostgreSQL's text (type 25) is unlimited text.
            if (!firebird && sqlType == 25) {
                field->m_dataType = TFieldType::ftMemo;
            } else {
                field->m_dataType = TFieldType::ftString;
                field->m_size = std::max(0, static_cast<int>(f.length()));
                // The driver pads a Firebird CHAR to its length in bytes.
                m_fixedChar[i] = firebird && sqlType == SQL_TEXT;
            }
            break;
        case QMetaType::Short:
        case QMetaType::UShort:
            field->m_dataType = TFieldType::ftSmallint;
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
            // SMALLINT: Firebird type 500, PostgreSQL int2 (type 21).
            field->m_dataType = (firebird ? sqlType == 500 : sqlType == 21) ? TFieldType::ftSmallint
                                                                            : TFieldType::ftInteger;
            break;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            field->m_dataType = TFieldType::ftLargeint;
            break;
        case QMetaType::Bool:
            field->m_dataType = TFieldType::ftBoolean;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            field->m_dataType = TFieldType::ftFloat;
            break;
        case QMetaType::QDate:
            field->m_dataType = TFieldType::ftDate;
            break;
        case QMetaType::QTime:
            field->m_dataType = TFieldType::ftTime;
            break;
        case QMetaType::QDateTime:
            field->m_dataType = TFieldType::ftDateTime;
            break;
        case QMetaType::QByteArray:
            field->m_dataType = (firebird && i < static_cast<int>(subTypes.size()) && subTypes[i] == 1)
                                    ? TFieldType::ftMemo
                                    : TFieldType::ftBlob;
            break;
        default:
            field->m_dataType = TFieldType::ftString;
            break;
        }
        m_fields.push_back(std::move(field));
    }
    m_row.assign(m_fields.size(), QVariant());
}

void TSqlDataSet::ReadRow()
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        QVariant value = m_query->value(static_cast<int>(i));
        if (m_fields[i]->m_dataType == TFieldType::ftMemo && value.metaType().id() == QMetaType::QByteArray) {
            value = value.isNull() ? QVariant(QMetaType::fromType<QString>())
                                   : QVariant(m_connection->DecodeTextBlob(value.toByteArray()));
        } else if (m_fixedChar[i] && !value.isNull()) {
            QString text = value.toString();
            qsizetype end = text.size();
            while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
                --end;
            text.truncate(end);
            value = text;
        }
        m_row[i] = std::move(value);
    }
}

QVariant TSqlDataSet::RowValue(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_row.size()))
        return {};
    return m_row[index];
}

void TSqlDataSet::Close()
{
    m_query.reset();
    m_fields.clear();
    m_row.clear();
    m_active = false;
    m_eof = true;
    m_hasRows = false;
}

void TSqlDataSet::First()
{
    if (!m_active)
        throw ESqlError("Cannot perform this operation on a closed dataset");
    // On the first row, or without rows, there is nothing to go back to;
    // otherwise the forward-only result is read anew from its start.
    if (!m_hasRows || m_query->at() == 0)
        return;
    Run(true);
}

void TSqlDataSet::Next()
{
    if (!m_active)
        throw ESqlError("Cannot perform this operation on a closed dataset");
    if (m_eof)
        return;
    if (m_query->next())
        ReadRow();
    else
        m_eof = true;
}

TSqlField &TSqlDataSet::Fields(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_fields.size()))
        throw ESqlError("Field index out of range");
    return *m_fields[index];
}

TSqlField *TSqlDataSet::FindField(const std::string &name) const
{
    for (const auto &field : m_fields)
        if (SameNameAscii(field->m_name, name))
            return field.get();
    return nullptr;
}

TSqlField &TSqlDataSet::FieldByName(const std::string &name) const
{
    TSqlField *field = FindField(name);
    if (!field)
        throw ESqlError("Field '" + name + "' not found");
    return *field;
}
