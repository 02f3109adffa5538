/*
 * Runs SQL on the Qt driver's own Firebird attachment through the raw client API, in a separate
 * transaction that writes, reads the newest committed row versions and fails at once on a locked
 * row. Run allocates, prepares and describes a statement. It binds each parameter either as a
 * 64-bit integer or as text the server converts, and reshapes each column into a 64-bit integer or
 * varying text. It then executes and either fetches all rows or reads the counts of changed rows.
 * A lock conflict is raised as ESqlLockConflict.
 */
#include "FirebirdTransaction.h"

#include "FirebirdClient.h"
#include "LegacyText.h"
#include "SqlError.h"

#include <QDate>
#include <QSqlDriver>
#include <QDateTime>
#include <QTime>

#include <cstdlib>
#include <cstring>

namespace {

// Firebird's number of the character sets NONE and UTF8.
constexpr short kCharSetNone = 0;
constexpr short kCharSetUtf8 = 4;
// The longest text a parameter's descriptor can hold.
constexpr qsizetype kMaxTextParameter = 32767;
// The largest text a column of another type is read as.
constexpr short kConvertedTextLength = 64;

// The status codes of a row that another transaction holds.
bool IsLockConflict(const ISC_STATUS *status)
{
    // Each entry of the status vector is a kind followed by its arguments. A counted string
    // (isc_arg_cstring) takes a length and a pointer, and every other kind takes one value, hence
    // the step of 3 or 2.
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = p[0];
        if (kind == isc_arg_gds
            && (p[1] == isc_lock_conflict || p[1] == isc_update_conflict || p[1] == isc_deadlock
                || p[1] == isc_lock_timeout || p[1] == isc_concurrent_transaction))
            return true;
        p += kind == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// An XSQLDA of `count` variables with the storage of their values.
class Descriptors
{
public:
    explicit Descriptors(int count) { Resize(count); }
    void Resize(int count)
    {
        // There is always at least one slot, so a statement without parameters still gets a valid
        // area to describe into.
        const int n = count > 0 ? count : 1;
        m_area.reset(static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n))));
        if (!m_area)
            throw std::bad_alloc();
        m_area->version = SQLDA_VERSION1;
        m_area->sqln = static_cast<ISC_SHORT>(n);
        m_data.clear();
        m_nulls.assign(static_cast<size_t>(n), 0);
    }
    XSQLDA *Area() const { return m_area.get(); }
    XSQLVAR &Var(int i) const { return m_area->sqlvar[i]; }
    // Storage of `size` bytes for variable i, with its null indicator.
    char *Give(int i, size_t size)
    {
        // Two bytes are added to the size asked for, because a varying text's length prefix comes
        // before its sqllen bytes.
        m_data.push_back(std::make_unique<char[]>(size + 2));
        XSQLVAR &var = Var(i);
        var.sqldata = m_data.back().get();
        // Each variable's null indicator lives in m_nulls, which is sized once in Resize, so these
        // pointers stay valid.
        var.sqlind = &m_nulls[static_cast<size_t>(i)];
        // Setting the nullable bit makes the client read and write sqlind for every variable,
        // whether the column is nullable or not.
        var.sqltype = static_cast<ISC_SHORT>(var.sqltype | 1);
        return var.sqldata;
    }

private:
    std::unique_ptr<XSQLDA, decltype(&std::free)> m_area{nullptr, &std::free};
    std::vector<std::unique_ptr<char[]>> m_data; // zeroed, and never moved

    std::vector<ISC_SHORT> m_nulls;
};

// A text for a parameter of a type that is neither a whole number nor text:
// the server converts it.
QByteArray ValueText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QDate:
        // Dates and times are sent as text in ISO-like forms with milliseconds, which the server
        // parses into the parameter's type.
        return value.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    case QMetaType::Bool:
        return value.toBool() ? QByteArray("TRUE") : QByteArray("FALSE");
    default:
        return value.toString().toUtf8();
    }
}

std::string VarName(const XSQLVAR &var)
{
    return std::string(var.aliasname, static_cast<size_t>(var.aliasname_length));
}

} // namespace

struct TFirebirdTransaction::Handles
{
    explicit Handles(const TFirebirdClient &c) : client(c) {}
    const TFirebirdClient &client;
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;

    [[noreturn]] void Fail(const ISC_STATUS *status) const
    {
        const std::string text = client.StatusText(status);
        // Checked first, so a lock or update conflict surfaces as ESqlLockConflict rather than the
        // general ESqlError.
        if (IsLockConflict(status))
            throw ESqlLockConflict(text);
        throw ESqlError(text);
    }
};

TFirebirdTransaction::TFirebirdTransaction(const QSqlDatabase &database, const std::string &clientLibrary)
    : m_handles(std::make_unique<Handles>(TFirebirdClient::Get(clientLibrary)))
{
    // The attachment handle is read out of the driver's QVariant, and the size check guards
    // reading it as an isc_db_handle.
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(isc_db_handle))
        throw ESqlError("The Firebird driver gives no attachment handle");
    m_handles->database = *static_cast<const isc_db_handle *>(handle.constData());
    // Writes, read committed reading the newest committed version of a row,
    // and no wait: a lock that another transaction holds fails at once.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};
    ISC_STATUS_ARRAY status{};
    if (m_handles->client.startTransaction(status, &m_handles->transaction, 1, &m_handles->database,
                                           static_cast<unsigned short>(sizeof tpb), tpb))
        m_handles->Fail(status);
}

TFirebirdTransaction::~TFirebirdTransaction()
{
    if (Active()) {
        // An error here leaves the transaction to the server, which rolls it
        // back when the attachment ends; a destructor cannot report it.
        ISC_STATUS_ARRAY status{};
        m_handles->client.rollback(status, &m_handles->transaction);
    }
}

bool TFirebirdTransaction::Active() const
{
    return m_handles->transaction != 0;
}

void TFirebirdTransaction::Commit()
{
    // Committing an inactive transaction is an error, while Rollback below just returns, so
    // rolling back twice does nothing.
    if (!Active())
        throw ESqlError("The transaction is not active");
    ISC_STATUS_ARRAY status{};
    // A successful commit zeroes the handle, so Active then reports false and the destructor does
    // nothing.
    if (m_handles->client.commit(status, &m_handles->transaction))
        m_handles->Fail(status);
}

void TFirebirdTransaction::Rollback()
{
    if (!Active())
        return;
    ISC_STATUS_ARRAY status{};
    if (m_handles->client.rollback(status, &m_handles->transaction))
        m_handles->Fail(status);
}

TFirebirdResult TFirebirdTransaction::Run(const std::string &text, const std::vector<QVariant> &values)
{
    if (!Active())
        throw ESqlError("The transaction is not active");
    const TFirebirdClient &client = m_handles->client;
    ISC_STATUS_ARRAY status{};

    isc_stmt_handle statement = 0;
    if (client.allocateStatement(status, &m_handles->database, &statement))
        m_handles->Fail(status);
    struct Dropper
    {
        const TFirebirdClient &client;
        isc_stmt_handle &statement;
        // Frees the statement on every way out of Run, including a thrown error.
        ~Dropper()
        {
            ISC_STATUS_ARRAY ignored{};
            client.freeStatement(ignored, &statement, DSQL_drop);
        }
    } dropper{client, statement};

    // Prepared with one output slot. The prepare reports the real column count in sqld, and the
    // area is enlarged and described again when there are more columns.
    Descriptors out(1);
    if (client.prepare(status, &m_handles->transaction, &statement, 0, text.c_str(), SQL_DIALECT_V6, out.Area()))
        m_handles->Fail(status);
    if (out.Area()->sqld > out.Area()->sqln) {
        out.Resize(out.Area()->sqld);
        if (client.describe(status, &statement, SQLDA_VERSION1, out.Area()))
            m_handles->Fail(status);
    }

    // Parameters: whole numbers as 64-bit integers, everything else as text
    // that the server converts to the parameter's type (and refuses when it
    // does not fit).
    Descriptors in(static_cast<int>(values.size()));
    if (client.describeBind(status, &statement, SQLDA_VERSION1, in.Area()))
        m_handles->Fail(status);
    // The in area was sized to the values, so with fewer values than parameters the describe could
    // not fill every slot; the counts must match exactly.
    if (in.Area()->sqld != static_cast<ISC_SHORT>(values.size()))
        throw ESqlError("The statement has " + std::to_string(in.Area()->sqld) + " parameters, " +
                        std::to_string(values.size()) + " values were given");
    for (int i = 0; i < in.Area()->sqld; ++i) {
        XSQLVAR &var = in.Var(i);
        const QVariant &value = values[static_cast<size_t>(i)];
        const short type = static_cast<short>(var.sqltype & ~1);
        // Bytes for a BLOB parameter are refused outright; any other value reaches a BLOB
        // parameter as text.
        if (type == SQL_BLOB && value.metaType().id() == QMetaType::QByteArray)
            throw ESqlError("A BLOB's bytes cannot be a parameter here");
        bool whole = false;
        const qlonglong number = value.toLongLong(&whole);
        // Only a non-null value that is not text, converts exactly and goes to an unscaled integer
        // parameter is sent as INT64. The integer 7 for a SMALLINT is sent as a 64-bit 7, while
        // the text "7" falls through to the text path.
        if (!value.isNull() && whole && var.sqlscale == 0 && (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64)
            && value.metaType().id() != QMetaType::QString) {
            var.sqltype = SQL_INT64;
            var.sqllen = sizeof(ISC_INT64);
            const ISC_INT64 stored = number;
            std::memcpy(in.Give(i, sizeof stored), &stored, sizeof stored);
            continue;
        }
        const QByteArray bytes = value.isNull() ? QByteArray() : ValueText(value);
        if (bytes.size() > kMaxTextParameter)
            throw ESqlError("A parameter's text is longer than 32767 bytes");
        const bool text = type == SQL_TEXT || type == SQL_VARYING;
        var.sqltype = SQL_TEXT;
        // A text parameter keeps its character set; any other type is sent as UTF8 text for the
        // server to convert.
        var.sqlsubtype = text ? var.sqlsubtype : kCharSetUtf8;
        var.sqlscale = 0;
        var.sqllen = static_cast<ISC_SHORT>(bytes.size());
        char *data = in.Give(i, static_cast<size_t>(bytes.size()));
        std::memcpy(data, bytes.constData(), static_cast<size_t>(bytes.size()));
        *var.sqlind = value.isNull() ? -1 : 0;
    }

    // Columns: whole numbers as 64-bit integers, text as it is, any other
    // type converted to text by the server.
    TFirebirdResult result;
    result.isSelect = out.Area()->sqld > 0;
    for (int i = 0; i < out.Area()->sqld; ++i) {
        XSQLVAR &var = out.Var(i);
        const short type = static_cast<short>(var.sqltype & ~1);
        TFirebirdColumn column;
        column.name = VarName(var);
        // BLOB and array columns are refused before execution, so a select that names one fails
        // without running.
        if (type == SQL_BLOB || type == SQL_ARRAY)
            throw ESqlError("Column " + column.name + " is a BLOB, which cannot be read here");
        if ((type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && var.sqlscale == 0) {
            // The field type keeps the column's declared width, even though every integer is
            // fetched as INT64.
            column.type = type == SQL_SHORT ? TFieldType::ftSmallint
                          : type == SQL_LONG ? TFieldType::ftInteger
                                             : TFieldType::ftLargeint;
            var.sqltype = SQL_INT64;
            var.sqllen = sizeof(ISC_INT64);
        } else if (type == SQL_TEXT || type == SQL_VARYING) {
            column.type = TFieldType::ftString;
            // A text column is fetched as varying text of its declared byte length, and keeps its
            // character set in sqlsubtype for the decoding below.
            column.size = var.sqllen;
            var.sqltype = SQL_VARYING;
        } else {
            column.type = TFieldType::ftString;
            var.sqltype = SQL_VARYING;
            var.sqlsubtype = kCharSetUtf8;
            // Other types, such as dates, floats or scaled numbers, are converted by the server to
            // UTF8 text of at most 64 bytes.
            var.sqllen = kConvertedTextLength;
            column.size = kConvertedTextLength;
        }
        out.Give(i, static_cast<size_t>(var.sqllen));
        result.columns.push_back(column);
    }

    if (client.execute(status, &m_handles->transaction, &statement, SQLDA_VERSION1, in.Area()))
        m_handles->Fail(status);

    if (result.isSelect) {
        for (;;) {
            const ISC_STATUS fetched = client.fetch(status, &statement, SQLDA_VERSION1, out.Area());
            // Status 100 from fetch means the cursor has no more rows; any other non-zero value is
            // an error.
            if (fetched == 100)
                break;
            if (fetched != 0)
                m_handles->Fail(status);
            std::vector<QVariant> row;
            for (int i = 0; i < out.Area()->sqld; ++i) {
                const XSQLVAR &var = out.Var(i);
                const TFirebirdColumn &column = result.columns[static_cast<size_t>(i)];
                if (*var.sqlind < 0) {
                    // A null keeps its column's Qt type: a null QString for text and a null
                    // qlonglong for every integer column.
                    row.emplace_back(QMetaType(column.type == TFieldType::ftString ? QMetaType::QString
                                                                                    : QMetaType::LongLong));
                    continue;
                }
                if (column.type != TFieldType::ftString) {
                    ISC_INT64 number = 0;
                    std::memcpy(&number, var.sqldata, sizeof number);
                    row.emplace_back(column.type == TFieldType::ftLargeint ? QVariant(qlonglong(number))
                                                                          : QVariant(int(number)));
                    continue;
                }
                unsigned short length = 0;
                // Varying text is a 2-byte length followed by that many bytes, in the storage Give
                // sized with room for the prefix.
                std::memcpy(&length, var.sqldata, sizeof length);
                const std::string_view bytes(var.sqldata + sizeof length, length);
                if ((var.sqlsubtype & 0xFF) == kCharSetNone) {
                    // NONE text holds the stored bytes unconverted, so the layer decodes it
                    // itself. Bytes that cannot be decoded fail the whole Run call, naming the
                    // column.
                    const std::optional<std::string> decoded = DecodeLegacyText(bytes);
                    if (!decoded)
                        throw ESqlTextError(UndecodableTextMessage(column.name));
                    row.emplace_back(QString::fromStdString(*decoded));
                } else {
                    row.emplace_back(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
                }
            }
            result.rows.push_back(std::move(row));
        }
        return result;
    }

    // The rows changed: the counts of inserts, updates and deletes.
    const char items[] = {isc_info_sql_records};
    char buffer[64]{};
    if (client.sqlInfo(status, &statement, sizeof items, items, sizeof buffer, buffer) == 0
        && buffer[0] == isc_info_sql_records) {
        // Set only when the info call answers; otherwise rowsAffected keeps the result's default.
        result.rowsAffected = 0;
        // The reply starts with the item byte and a 2-byte length, hence the start 3 bytes in.
        const char *p = buffer + 3;
        while (p < buffer + sizeof buffer && *p != isc_info_end) {
            const char item = *p++;
            // Each sub-item is one kind byte, a 2-byte little-endian length, then a little-endian
            // value of that length. For example, update_count with length 4 and bytes 03 00 00 00
            // adds 3.
            const int length = static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8);
            p += 2;
            int value = 0;
            for (int k = length - 1; k >= 0; --k)
                value = (value << 8) | static_cast<unsigned char>(p[k]);
            p += length;
            // The select count is skipped, so a statement reports only the rows it inserted,
            // updated or deleted.
            if (item == isc_info_req_insert_count || item == isc_info_req_update_count
                || item == isc_info_req_delete_count)
                result.rowsAffected += value;
        }
    }
    return result;
}
