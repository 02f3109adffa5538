/*
 * Runs SQL text with named parameters on a TSimpleDatabase's connection through one owned
 * TSqlDataSet, and reads the open result. Every run ends in ExecuteWithParams, which opens the
 * connection, closes any earlier result, lets the debug hook edit the text, then copies values by
 * name before opening or executing. ParamByName fills the statement's own list, which Clear
 * empties.
 */
#include "SimpleQuery.h"

#include "AsciiText.h"
#include "SimpleQueryDebug.h"
#include "SqlTransaction.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>

// Defaults to the debugging window; an empty function skips step 5 of ExecuteWithParams.
std::function<void(std::string &text, TSqlParams *params)> SimpleDebugStatementHook = &TSimpleQueryDebug::DebugStatement;

namespace {

const char *const kNoDatabase = "Базата данни не е инициализирана.";
const char *const kBadKind = "Този тип база данни е невалиден или не подържан!!!";
const char *const kNoStatement = "Няма подадена заявка за изпълнение!!!";
const char *const kNoActiveQuery = "Няма активна заявка!!!";

TSimpleDatabase *CheckedDatabase(TSimpleDatabase *database)
{
    if (!database)
        throw ESimpleQueryDB(kNoDatabase);
    return database;
}

// Copies the values of `list` into the same-named parameters of the query.
void CopyValues(TSqlParams &target, TSqlParams &list)
{
    // Only names present in both lists are touched; a source parameter with no matching
    // placeholder is skipped.
    for (int i = 0; i < list.Count(); ++i) {
        const TSqlParam &source = list[i];
        TSqlParam *param = target.FindParam(source.Name());
        if (!param)
            continue;
        if (source.IsNull()) {
            // A typed null: the statement receives a null of that type.
            param->Clear();
            param->SetDataType(source.DataType());
            param->SetBound(true);
        } else if (source.DataType() == TFieldType::ftBlob) {
            // A BLOB is re-read as bytes from its string form and bound through SetAsBlob alone.
            param->SetAsBlob(QByteArray::fromStdString(source.AsString()));
        } else {
            param->AssignValue(source);
            param->SetBound(true);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TSimpleQuery

TSimpleQuery::TSimpleQuery(TSimpleQueryList::Key key, TSimpleDatabase *database)
    : m_ownerList(&key.List()), m_params(std::make_unique<TSqlParams>()), m_database(CheckedDatabase(database)),
      m_query(std::make_unique<TSqlDataSet>())
{
    m_query->SetConnection(m_database->GetConnection());
}

TSimpleQuery::~TSimpleQuery()
{
    m_query.reset();
    m_params.reset();
}

bool TSimpleQuery::IsEmpty()
{
    return !m_query || !m_query->Active() || m_query->IsEmpty();
}

bool TSimpleQuery::Eof()
{
    return m_query->Eof();
}

TSqlField &TSimpleQuery::FieldByIndex(int index)
{
    return m_query->Fields(index);
}

std::int32_t TSimpleQuery::NextSequenceValue(const std::string &sequence)
{
    std::string sql;
    // Example: sequence ORDERS on PostgreSQL gives SELECT nextval('ORDERS'); an unknown kind
    // throws before anything runs. The name is spliced into the text, not bound.
    switch (m_database->GetKind()) {
    case dkFirebird:
        sql = "SELECT gen_id(" + sequence + ",1) FROM RDB$DATABASE";
        break;
    case dkPostgre:
        sql = "SELECT nextval('" + sequence + "')";
        break;
    case dkOracle:
        sql = "select " + sequence + ".nextval from dual;";
        break;
    default:
        throw ESimpleQueryDB(kBadKind);
    }
    // Runs with whatever parameters the statement still holds, but this text has no placeholders,
    // so none reach the query.
    Execute(sql, true);
    const TSqlField &field = m_query->Fields(0);
    // Example: 3000000000 exceeds INT32_MAX (2147483647) and throws instead of wrapping to a
    // negative number.
    const long long value = field.Value().toLongLong();
    // A generator of any kind counts in 64 bits; a value that the caller's
    // 32 bits cannot hold must not come back as another number.
    if (value < INT32_MIN || value > INT32_MAX)
        throw ESimpleQueryDB("Стойността " + std::to_string(value) + " на генератора " + sequence
                             + " е извън обхвата на 32-битово цяло число.");
    return static_cast<std::int32_t>(value);
}

TSimpleQuery::TClaim TSimpleQuery::ClaimRow(const std::string &table, const std::string &keyField, int key,
                                            const std::string &flagField, int flag)
{
    std::string lock;
    switch (m_database->GetKind()) {
    case dkFirebird:
        lock = " with lock";
        break;
    case dkPostgre:
    case dkOracle:
        lock = " for update skip locked";
        break;
    default:
        throw ESimpleQueryDB(kBadKind);
    }
    // Drops earlier parameters and any result, so the claim runs with exactly the key and flag
    // values.
    Clear();
    ParamByName(keyField).SetAsInteger(key);
    ParamByName(flagField).SetAsInteger(flag);
    try {
        // Example: table T, key ID 5, flag STATE 0 on Firebird gives select ID from T where ID =
        // :ID and STATE = :STATE with lock.
        Execute("select " + keyField + " from " + table + " where " + keyField + " = :" + keyField + " and " +
                    flagField + " = :" + flagField + lock,
                true);
    } catch (const ESqlLockConflict &) {
        return clTaken;
    }
    // A returned row means the lock is now held; no row gives clNoRow.
    return Eof() ? clNoRow : clHeld;
}

std::unique_ptr<TSqlParams> TSimpleQuery::ParseParams(const std::string &sql)
{
    // A throwaway data set parses the placeholders on SetSQL; it is never opened or executed.
    TSqlDataSet temporary;
    temporary.SetConnection(m_database->GetConnection());
    temporary.SetSQL(sql);
    auto list = std::make_unique<TSqlParams>();
    for (int i = 0; i < temporary.Params().Count(); ++i) {
        auto param = std::make_unique<TSimpleParam>(temporary.Params()[i].Name());
        param->AssignValue(temporary.Params()[i]);
        list->Add(std::move(param));
    }
    return list;
}

TSqlField &TSimpleQuery::FieldByName(const std::string &name)
{
    if (!m_query || !m_query->Active())
        throw ESimpleQueryNoQuery(kNoActiveQuery);
    TSqlField *field = m_query->FindField(name);
    if (!field)
        throw ESimpleQueryNoField("Не е намерено поле " + name + " в активната заявка!!!");
    return *field;
}

TSimpleParam &TSimpleQuery::FindOrAdd(TSqlParams &list, const std::string &name)
{
    if (TSqlParam *param = list.FindParam(name))
        return static_cast<TSimpleParam &>(*param);
    return static_cast<TSimpleParam &>(list.Add(std::make_unique<TSimpleParam>(name)));
}

TSimpleParam &TSimpleQuery::ParamByName(const std::string &name)
{
    return FindOrAdd(*m_params, name);
}

TSqlDataSet *TSimpleQuery::Execute(const std::string &sql, bool open)
{
    // An empty list is passed as null, so the debug hook sees no parameters instead of an empty
    // list.
    if (m_params->Count() > 0)
        return ExecuteWithParams(sql, open, m_params.get(), nullptr);
    return ExecuteWithParams(sql, open, nullptr, nullptr);
}

TSqlDataSet *TSimpleQuery::ExecuteWithParams(const std::string &sql, bool open, TSqlParams *first,
                                             TSqlParams *second)
{
    // 1. A text of blanks and control characters only is no statement.
    if (TrimView(sql).empty())
        throw ESimpleQueryParse(kNoStatement);

    // 2. The connection, with its parameters rewritten; opened when closed.
    TSqlConnection *connection = m_database->GetConnection();
    if (!connection->Connected())
        connection->Open();

    // 3. An earlier result is closed.
    if (m_query->Active())
        m_query->Close();

    // 4. The text as the query holds it: every line ended by CR LF.
    m_query->SetSQL(sql);
    // Read back so that the hook and the second SetSQL see the text in the query's own form.
    std::string text = m_query->SQL();

    // 5. The debug hook may show and change the text and the first list.
    if (SimpleDebugStatementHook)
        SimpleDebugStatementHook(text, first);

    // 6. The text again; the query's parameters follow its placeholders.
    m_query->SetSQL(text);

    // 7. Values by name, the second list last.
    if (first)
        CopyValues(m_query->Params(), *first);
    // Runs after the first list, so a name present in both ends with the second list's value.
    if (second)
        CopyValues(m_query->Params(), *second);

    // 8. Run.
    if (open) {
        // Only an opened result is handed back; the caller reads rows from it until Close or the
        // next run.
        m_query->Open();
        return m_query.get();
    }
    m_query->ExecSQL();
    return nullptr;
}

TSqlDataSet *TSimpleQuery::Next()
{
    m_query->Next();
    return m_query.get();
}

void TSimpleQuery::Clear()
{
    if (m_query->Active())
        m_query->Close();
    m_params->Clear();
}

void TSimpleQuery::Close()
{
    if (m_query->Active())
        m_query->Close();
}

void TSimpleQuery::Release()
{
    // The list frees this object here; no member may be touched after the call returns.
    m_ownerList->Remove(this);
}

void TSimpleQuery::SaveFieldToStream(const std::string &fieldName, QIODevice &stream)
{
    const TSqlField &field = m_query->FieldByName(fieldName);
    if (field.IsNull())
        return;
    if (field.DataType() == TFieldType::ftBlob || field.DataType() == TFieldType::ftMemo) {
        // A text BLOB keeps its content as well: its declared size is 0.
        field.SaveToStream(stream);
        return;
    }
    // Fixed-size fields copy raw bytes; a size of 0 or less writes nothing.
    const int size = field.Size();
    if (size <= 0)
        return;
    // At least 16 bytes are reserved for GetData; example: an integer of size 4 fills a 16-byte
    // buffer, but only 4 bytes are written.
    std::vector<char> buffer(std::max<size_t>(static_cast<size_t>(size), 16), '\0');
    field.GetData(buffer.data(), buffer.size());
    if (stream.write(buffer.data(), size) != size)
        throw ESqlError("Cannot write field '" + fieldName + "' to the stream: " + stream.errorString().toStdString());
}
