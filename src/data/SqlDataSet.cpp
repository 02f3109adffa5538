/*
 * Runs a statement text on a TSqlConnection and exposes its result one row at a time. SetSQL
 * splits the text into lines, parses its placeholders and rebuilds one parameter per name. Run
 * executes it through a native Firebird transaction when the connection has one active, which
 * fills a buffered result. Otherwise it goes through a forward-only QSqlQuery whose rows are
 * decoded by ReadRow. Open needs a result set, ExecSQL returns the affected rows, and First, Next
 * and the field lookups need an open result. Each data set attaches to its connection so that the
 * connection's Close closes it.
 */
#include "SqlDataSet.h"

#include "FirebirdParams.h"
#include "LegacyText.h"
#include "SqlPlaceholders.h"
#include "SqlTransaction.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>

namespace {

// PostgreSQL's type numbers of text and int2.
constexpr int kPostgresText = 25;
constexpr int kPostgresInt2 = 21;
constexpr int kUtf8MaxCharBytes = 4;

} // namespace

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
    // Re-setting the same connection keeps the current result open.
    if (connection == m_connection)
        return;
    // The result belongs to the old connection, so it is closed before the switch.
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
    // CR, LF and CRLF each end a line. "a\r\n\nb" gives "a", "", "b"; a final line break adds no
    // empty line.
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
    // A name repeated among the placeholders gets only one parameter; names match without regard
    // to case.
    for (const std::string &name : m_placeholders) {
        const bool seen = std::any_of(rebuilt.begin(), rebuilt.end(),
                                      [&](const auto &param) { return SameNameAscii(param->Name(), name); });
        if (seen)
            continue;
        auto param = std::make_unique<TSqlParam>(name);
        // With ID=5 set and a new text using :ID and :NAME, ID keeps 5 and NAME starts without a
        // value.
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
    // Every line, the last included, ends with CRLF, so "a\nb" reads back as "a\r\nb\r\n".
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
    // Both results are dropped afterwards, so ExecSQL never leaves the data set active.
    int rows = 0;
    if (m_transactionResult)
        rows = m_transactionResult->rowsAffected;
    else if (m_query)
        rows = m_query->numRowsAffected();
    m_query.reset();
    m_transactionResult.reset();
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
    // Inside a native transaction the values go in placeholder order, repeats included.
    if (const TSqlTransaction *transaction = m_connection->ActiveTransaction(); transaction && transaction->Native()) {
        std::vector<QVariant> values;
        for (const std::string &name : m_placeholders)
            values.push_back(m_params.FindParam(name)->DriverValue());
        RunInTransaction(*transaction->Native(), values, open);
        return;
    }

    m_query = std::make_unique<QSqlQuery>(m_connection->Database());
    // Rows are read as the caller moves on and not kept: a long result never
    // stays in memory whole.
    m_query->setForwardOnly(true);
    const bool firebird = m_connection->Database().driverName() == QLatin1String("QIBASE");
    m_firebirdColumns.clear();
    bool ok;
    // Firebird always prepares, even without placeholders.
    if (m_placeholders.empty() && !firebird) {
        ok = m_query->exec(QString::fromStdString(m_driverText));
    } else {
        ok = m_query->prepare(QString::fromStdString(m_driverText));
        if (ok && firebird && open) {
            // Text columns of the character set NONE come as their bytes,
            // which the layer decodes itself (the driver would take them for
            // UTF-8).
            m_firebirdColumns = FirebirdColumns(*m_query, m_connection->VendorLib());
            // Prepared again on a rewritten text only when some column is legacy text;
            // m_firebirdColumns still describes that statement for ReadFieldDefs.
            if (std::any_of(m_firebirdColumns.begin(), m_firebirdColumns.end(),
                            [](const TFirebirdVar &column) { return column.IsLegacyText(); }))
                ok = m_query->prepare(
                    QString::fromStdString(SelectLegacyTextAsBytes(m_driverText, m_firebirdColumns)));
        }
        if (ok) {
            std::vector<TFirebirdVar> inputs;
            // Only Firebird describes its inputs, so values are checked only there; the size test
            // guards against a shorter description.
            if (firebird)
                inputs = FirebirdDescribe(*m_query, m_connection->VendorLib(), true,
                                          static_cast<int>(m_placeholders.size()));
            for (size_t i = 0; i < m_placeholders.size(); ++i) {
                const QVariant value = m_params.FindParam(m_placeholders[i])->DriverValue();
                if (i < inputs.size())
                    CheckFirebirdValue(inputs[i], value, m_placeholders[i]);
                // Bound positionally, so a placeholder used twice is bound twice.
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
    // ExecSQL keeps m_query so it can read the affected row count.
    if (!open)
        return;
    // By this point the statement has already run on the server.
    if (!m_query->isSelect()) {
        m_query.reset();
        throw ESqlError("The statement returned no result set");
    }
    ReadFieldDefs();
    m_active = true;
    // The first row is fetched at once; an empty result starts at eof.
    m_hasRows = m_query->next();
    m_eof = !m_hasRows;
    if (m_hasRows)
        ReadRow();
}

void TSqlDataSet::RunInTransaction(TFirebirdTransaction &transaction, const std::vector<QVariant> &values,
                                   bool open)
{
    // The whole result arrives as rows in memory, which lets First and Next index it.
    m_transactionResult = std::make_unique<TFirebirdResult>(transaction.Run(m_driverText, values));
    if (!open)
        return;
    if (!m_transactionResult->isSelect) {
        m_transactionResult.reset();
        throw ESqlError("The statement returned no result set");
    }
    m_fields.clear();
    for (size_t i = 0; i < m_transactionResult->columns.size(); ++i) {
        const TFirebirdColumn &column = m_transactionResult->columns[i];
        // Each field reads its value from m_row at its column index.
        auto field = std::unique_ptr<TSqlField>(new TSqlField(&m_row, static_cast<int>(i)));
        field->m_name = column.name;
        field->m_dataType = column.type;
        field->m_size = column.size;
        m_fields.push_back(std::move(field));
    }
    // No trimming or legacy decoding applies to this path; ReadRow is not called here.
    m_fixedChar.assign(m_fields.size(), false);
    m_active = true;
    m_transactionRow = 0;
    m_hasRows = !m_transactionResult->rows.empty();
    m_eof = !m_hasRows;
    if (m_hasRows)
        m_row.Assign(m_transactionResult->rows.front());
    else
        m_row.Reset(m_fields.size());
}

void TSqlDataSet::ReadFieldDefs()
{
    const QSqlRecord record = m_query->record();
    const bool firebird = m_connection->Database().driverName() == QLatin1String("QIBASE");
    // Firebird: the statement's columns as the server describes them (text
    // BLOBs, and text of the character set NONE).
    const auto column = [&](int i) -> const TFirebirdVar * {
        // Columns past the Firebird description, and every column on other drivers, get null.
        return i < static_cast<int>(m_firebirdColumns.size()) ? &m_firebirdColumns[static_cast<size_t>(i)] : nullptr;
    };
    m_fields.clear();
    m_fixedChar.assign(record.count(), false);
    m_legacyText.assign(record.count(), false);
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField f = record.field(i);
        auto field = std::unique_ptr<TSqlField>(new TSqlField(&m_row, i));
        field->m_name = f.name().toStdString();
        field->m_dataType = FieldTypeOf(f.metaType());
        if (const TFirebirdVar *var = column(i); var && var->IsLegacyText()) {
            // Read as bytes; a CHAR or VARCHAR all the same, each stored
            // byte up to 3 bytes of UTF-8 (4 counted, as for every text).
            m_legacyText[i] = true;
            m_fixedChar[i] = var->IsFixedChar();
            field->m_dataType = TFieldType::ftString;
            // A legacy column of length 10 gets size 40.
            field->m_size = std::max(0, static_cast<int>(f.length())) * kUtf8MaxCharBytes;
            m_fields.push_back(std::move(field));
            continue;
        }
        switch (field->m_dataType) {
        case TFieldType::ftString:
            // PostgreSQL's text (type 25) is unlimited text.
            if (!firebird && f.typeID() == kPostgresText) {
                field->m_dataType = TFieldType::ftMemo;
            } else {
                // The size in bytes of the text as the connection gives it,
                // UTF-8: Firebird's driver counts bytes already, PostgreSQL's
                // counts characters, each of which takes up to 4 bytes.
                const int length = std::max(0, static_cast<int>(f.length()));
                // A PostgreSQL column of length 10 gets size 40; Firebird's length is used as
                // given.
                field->m_size = firebird ? length : length * kUtf8MaxCharBytes;
                // The driver pads a Firebird CHAR to its length in bytes.
                m_fixedChar[i] = firebird && IsFirebirdFixedChar(f.typeID());
            }
            break;
        case TFieldType::ftInteger:
            // The drivers give a SMALLINT as an int.
            if (firebird ? IsFirebirdSmallint(f.typeID()) : f.typeID() == kPostgresInt2)
                field->m_dataType = TFieldType::ftSmallint;
            break;
        case TFieldType::ftBlob:
            // A Firebird text BLOB becomes a memo, marked legacy when it is a legacy-text BLOB.
            if (const TFirebirdVar *var = column(i); firebird && var && var->IsTextBlob()) {
                field->m_dataType = TFieldType::ftMemo;
                m_legacyText[i] = var->IsLegacyTextBlob();
            }
            break;
        default:
            break;
        }
        m_fields.push_back(std::move(field));
    }
    // Sized to the field count before ReadRow fills it.
    m_row.Reset(m_fields.size());
}

void TSqlDataSet::ReadRow()
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        QVariant value = m_query->value(static_cast<int>(i));
        // Undecodable bytes mark the field unreadable with a message, and the field's trimming is
        // skipped.
        if (m_legacyText[i] && !value.isNull()) {
            const QByteArray bytes = value.toByteArray();
            const std::optional<std::string> text =
                DecodeLegacyText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
            if (!text) {
                m_row.SetUnreadable(i, UndecodableTextMessage(m_fields[i]->m_name));
                continue;
            }
            value = QString::fromStdString(*text);
        } else if (m_legacyText[i]) {
            // A null legacy value stays null but is typed as text.
            value = QVariant(QMetaType::fromType<QString>());
        } else if (m_fields[i]->m_dataType == TFieldType::ftMemo && value.metaType().id() == QMetaType::QByteArray) {
            value = value.isNull() ? QVariant(QMetaType::fromType<QString>())
                                   : QVariant(m_connection->DecodeTextBlob(value.toByteArray()));
        }
        // Only trailing blanks are removed: "AB  " becomes "AB".
        if (m_fixedChar[i] && !value.isNull()) {
            QString text = value.toString();
            qsizetype end = text.size();
            while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
                --end;
            text.truncate(end);
            value = text;
        }
        m_row.Set(i, std::move(value));
    }
}

void TSqlDataSet::Close()
{
    m_query.reset();
    m_transactionResult.reset();
    m_fields.clear();
    m_row.Reset(0);
    m_active = false;
    // A closed data set reports eof, so Next on it would throw rather than read.
    m_eof = true;
    m_hasRows = false;
}

void TSqlDataSet::First()
{
    if (!m_active)
        throw ESqlError("Cannot perform this operation on a closed dataset");
    // On the first row, or without rows, there is nothing to go back to;
    // otherwise the forward-only result is read anew from its start.
    if (m_transactionResult) {
        m_transactionRow = 0;
        m_eof = !m_hasRows;
        if (m_hasRows)
            m_row.Assign(m_transactionResult->rows.front());
        return;
    }
    // Already on the first row, or with no rows, there is nothing to do. Otherwise the statement
    // runs again with the parameters' current values.
    if (!m_hasRows || m_query->at() == 0)
        return;
    Run(true);
}

void TSqlDataSet::Next()
{
    if (!m_active)
        throw ESqlError("Cannot perform this operation on a closed dataset");
    // At eof, Next leaves the last row in place.
    if (m_eof)
        return;
    if (m_transactionResult) {
        // Past the last buffered row only eof is set; m_row keeps the last row.
        if (++m_transactionRow < m_transactionResult->rows.size())
            m_row.Assign(m_transactionResult->rows[m_transactionRow]);
        else
            m_eof = true;
        return;
    }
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
    // Returns the first field whose name matches, ignoring letter case.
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
