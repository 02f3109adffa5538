/*
 * Reads a prepared statement's column or parameter descriptions straight from the Firebird client,
 * through the statement handle the Qt driver exposes. The descriptions serve two purposes:
 * rewriting a select so that text columns of character set NONE arrive as raw bytes, and checking
 * parameter values against their server types before the driver converts them. The TFirebirdVar
 * tests expect a type with the nullable bit already removed. IsFirebirdFixedChar and
 * IsFirebirdSmallint strip that bit themselves.
 */
#include "FirebirdParams.h"

#include "FirebirdClient.h"
#include "SqlError.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlResult>
#include <QTime>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Accepts true or false in any case with surrounding blanks, or any text that parses as a whole
// number, such as " 1 ".
bool IsBooleanText(const QString &text)
{
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("false"))
        return true;
    bool ok = false;
    word.toLongLong(&ok);
    return ok;
}

} // namespace

std::vector<TFirebirdVar> FirebirdDescribe(QSqlQuery &query, const std::string &clientLibrary, bool input,
                                           int count)
{
    const QVariant handle = query.result()->handle();
    // The size check guards the cast below: only a value exactly as large as a statement handle is
    // read as one.
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(isc_stmt_handle))
        throw ESqlError("The Firebird driver gives no statement handle");
    isc_stmt_handle stmt = *static_cast<const isc_stmt_handle *>(handle.constData());
    const TFirebirdClient &client = TFirebirdClient::Get(clientLibrary);
    // input selects the parameter description and output the column description; both fill the
    // same XSQLDA layout.
    const auto describe = input ? client.describeBind : client.describe;

    std::vector<TFirebirdVar> vars;
    // A count below 0 asks for every variable: one first, then all there are.
    const bool countAll = count < 0;
    if (countAll)
        count = 1;
    if (count == 0)
        return vars;
    std::unique_ptr<XSQLDA, decltype(&std::free)> sqlda(
        static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(count))), &std::free);
    if (!sqlda)
        throw std::bad_alloc();
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = static_cast<ISC_SHORT>(count);
    ISC_STATUS_ARRAY status{};
    if (describe(status, &stmt, SQLDA_VERSION1, sqlda.get()))
        throw ESqlError(client.StatusText(status));
    // sqld can be below count when the statement has fewer variables, so only the filled slots are
    // read.
    for (int i = 0; i < count && i < sqlda->sqld; ++i) {
        const XSQLVAR &var = sqlda->sqlvar[i];
        // The low bit of sqltype marks a nullable variable; it is dropped so the type compares
        // equal to the SQL_* constants.
        const short type = static_cast<short>(var.sqltype & ~1);
        // A text keeps its character set in the subtype's low byte; a BLOB
        // in its scale.
        const short charSet = type == SQL_BLOB ? var.sqlscale : static_cast<short>(var.sqlsubtype & 0xFF);
        vars.push_back({type, var.sqlsubtype, var.sqlscale, charSet,
                        std::string(var.aliasname, static_cast<size_t>(var.aliasname_length))});
    }
    // With five columns, the first call sees sqld 5 against a count of 1 and calls itself with
    // count 5, which fills every slot.
    if (sqlda->sqld > count && countAll)
        return FirebirdDescribe(query, clientLibrary, input, sqlda->sqld);
    return vars;
}

std::vector<TFirebirdVar> FirebirdColumns(QSqlQuery &query, const std::string &clientLibrary)
{
    return FirebirdDescribe(query, clientLibrary, false, -1);
}

bool TFirebirdVar::IsLegacyText() const
{
    return (sqlType == SQL_TEXT || sqlType == SQL_VARYING) && charSet == 0;
}

bool TFirebirdVar::IsFixedChar() const
{
    return sqlType == SQL_TEXT;
}

bool TFirebirdVar::IsLegacyTextBlob() const
{
    return sqlType == SQL_BLOB && IsTextBlob() && charSet == 0;
}

std::string SelectLegacyTextAsBytes(const std::string &text, const std::vector<TFirebirdVar> &columns)
{
    std::string list;
    for (size_t i = 0; i < columns.size(); ++i) {
        // Each name is compared with the names before it, so a duplicate is caught at its second
        // occurrence.
        for (size_t k = 0; k < i; ++k)
            if (columns[k].name == columns[i].name)
                throw ESqlError("Two columns of the statement are named " + columns[i].name +
                                ", and its NONE text cannot be read apart");
        std::string quoted = "\"";
        for (const char c : columns[i].name)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        if (!list.empty())
            list += ", ";
        if (columns[i].IsLegacyText())
            list += "CAST(DVK_ROWS." + quoted + " AS BLOB SUB_TYPE BINARY) AS " + quoted;
        else
            list += "DVK_ROWS." + quoted;
    }
    return "SELECT " + list + " FROM (" + text + ") DVK_ROWS";
}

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
    // Only a text value is checked here; a Bool or a number passes as it is.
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
        // Scale is negative for decimals, so this multiplies. A SMALLINT of scale -2 holding
        // 327.68 gives 32768, which is at or above high + 1 and is refused, while 327.67 passes.
        const double scaled = number * std::pow(10.0, -var.scale);
        // The upper bound is high + 1 so that a fraction just below the next integer, which is
        // cut, still passes.
        if (!std::isfinite(scaled) || scaled < static_cast<double>(low)
            || scaled >= static_cast<double>(high) + 1.0)
            throw ESqlError("Value " + value.toString().toStdString() + " is out of range for parameter '" + name
                            + "'");
        return;
    }
    bool ok = false;
    // Text is trimmed before parsing, so " 12 " reads as 12; a value that is not text uses
    // QVariant's own conversion.
    const long long number = value.metaType().id() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                                        : value.toLongLong(&ok);
    if (!ok)
        throw ESqlError("'" + value.toString().toStdString() + "' is not a valid integer value");
    if (number < low || number > high)
        throw ESqlError("Value " + std::to_string(number) + " is out of range for parameter '" + name + "'");
}

bool IsFirebirdFixedChar(int typeId)
{
    // Masks off the nullable bit of the driver's type number, so both the nullable and the
    // non-nullable form of the type match.
    return (typeId & ~1) == SQL_TEXT;
}

bool IsFirebirdSmallint(int typeId)
{
    return (typeId & ~1) == SQL_SHORT;
}
