// TSimpleQuery: a named statement of the layer. It runs SQL text with named
// parameters on the connection of a TSimpleDatabase, keeps the open result
// and gives the caller rows and fields.
#pragma once

#include "SimpleDatabase.h"
#include "SimpleExceptions.h"
#include "SimpleObjectList.h"
#include "SimpleParam.h"
#include "SqlDataSet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QIODevice;
class TSimpleQuery;

// The manager's statements, owned in order of creation.
using TSimpleQueryList = TSimpleObjectList<TSimpleQuery>;

// The debug hook of the statements: called by ExecuteWithParams with the
// statement's text (which it may change) and its first parameter list (or
// none). It is TSimpleQueryDebug::DebugStatement, the debugging window; an
// empty hook changes nothing.
extern std::function<void(std::string &text, TSqlParams *params)> SimpleDebugStatementHook;

class TSimpleQuery
{
public:
    // Made by its list only (TSimpleQueryList::Create). Fails with
    // ESimpleQueryDB "Базата данни не е инициализирана." without a database.
    TSimpleQuery(TSimpleQueryList::Key key, TSimpleDatabase *database);
    virtual ~TSimpleQuery();
    TSimpleQuery(const TSimpleQuery &) = delete;
    TSimpleQuery &operator=(const TSimpleQuery &) = delete;

    virtual bool IsEmpty();
    virtual bool Eof();
    virtual TSqlField &FieldByIndex(int index);
    // The sequence's next value; ESimpleQueryDB when it does not fit in 32 bits.
    virtual std::int32_t NextSequenceValue(const std::string &sequence);
    // What a claim of a row found.
    enum TClaim { clHeld, clNoRow, clTaken };
    // Claims one row of `table` for the layer's transaction active on the
    // connection (TSqlTransaction): the row whose `keyField` is `key` and
    // whose `flagField` is `flag`, locked without waiting. The statement is
    // the database kind's: Firebird "... with lock" (a row another
    // transaction holds is clTaken), PostgreSQL and Oracle "... for update
    // skip locked" (such a row is skipped: clNoRow). It runs as every
    // statement does, with its parameters, through the debugging window
    // when that is on.
    TClaim ClaimRow(const std::string &table, const std::string &keyField, int key, const std::string &flagField,
                    int flag);
    // A new list with one parameter per distinct placeholder of `sql`, owned
    // by the caller. Nothing runs.
    virtual std::unique_ptr<TSqlParams> ParseParams(const std::string &sql);
    virtual TSqlField &FieldByName(const std::string &name);
    // The parameter of that name, created (without data type, null) when
    // missing.
    virtual TSimpleParam &ParamByName(const std::string &name);
    virtual TSqlDataSet *Execute(const std::string &sql, bool open);
    virtual TSqlDataSet *ExecuteWithParams(const std::string &sql, bool open, TSqlParams *first,
                                           TSqlParams *second);
    virtual TSqlDataSet *Next();
    virtual void Clear();
    virtual void Close();

    // Removes the statement from its list, which frees it. The statement
    // must not be used afterwards.
    void Release();
    // Appends the field's content (a BLOB's bytes, a text BLOB's text in
    // Windows-1251, otherwise its declared size of native bytes) to the
    // stream at its current position; nothing for a null value.
    void SaveFieldToStream(const std::string &fieldName, QIODevice &stream);

    const std::string &Name() const { return m_name; }
    void SetName(const std::string &name) { m_name = name; }
    TSimpleQueryList &OwnerList() const { return *m_ownerList; }
    TSqlParams &Params() { return *m_params; }
    TSimpleDatabase *Database() const { return m_database; }
    TSqlDataSet *Query() const { return m_query.get(); }

protected:
    // The parameter of `list` with that name, created when missing.
    static TSimpleParam &FindOrAdd(TSqlParams &list, const std::string &name);

private:
    TSimpleQueryList *m_ownerList;
    std::unique_ptr<TSqlParams> m_params;
    TSimpleDatabase *m_database;
    std::unique_ptr<TSqlDataSet> m_query;
    std::string m_name;
};
