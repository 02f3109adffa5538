/*
 * Builds and runs one table's select and delete statements from the key fields in Params(). Each
 * key field becomes a "name = placeholder" test in the where clause. A second parameter list,
 * ExtraParams(), is filled through AddParam and emptied by Clear, but it never enters the
 * condition text.
 */
#include "SimpleTable.h"

TSimpleTable::TSimpleTable(TSimpleQueryList::Key key, TSimpleDatabase *database, const std::string &tableName)
    : TSimpleQuery(key, database), m_tableName(tableName), m_extraParams(std::make_unique<TSqlParams>())
{
}

TSimpleTable::~TSimpleTable()
{
    m_extraParams.reset();
}

TSimpleParam &TSimpleTable::AddParam(const std::string &name, bool extra)
{
    if (!extra)
        return ParamByName(name);
    // Once an extra field is added the flag stays true until Clear.
    m_hasExtraParams = true;
    return FindOrAdd(*m_extraParams, name);
}

std::string TSimpleTable::ConditionText(bool select)
{
    // With key fields ID and NAME, select gives "(ID =:ID) and (NAME =:NAME)" and delete gives
    // "(ID=:ID) and (NAME=:NAME)".
    const std::string compare = select ? " =:" : "=:";
    std::string condition;
    for (int i = 0; i < Params().Count(); ++i) {
        const std::string &name = Params()[i].Name();
        if (i > 0)
            condition += " and ";
        condition += "(" + name + compare + name + ")";
    }
    return condition;
}

TSqlDataSet *TSimpleTable::Select()
{
    // Without key fields the whole table is read and no parameter list is passed.
    if (Params().Count() == 0)
        return ExecuteWithParams("select * from " + m_tableName, true, nullptr, nullptr);
    return ExecuteWithParams("select * from " + m_tableName + " where (" + ConditionText(true) + ")", true,
                             &Params(), nullptr);
}

void TSimpleTable::Delete()
{
    // Without key fields every row of the table is deleted.
    if (Params().Count() == 0) {
        ExecuteWithParams("delete from " + m_tableName, false, nullptr, nullptr);
        return;
    }
    ExecuteWithParams("delete from " + m_tableName + " where (" + ConditionText(false) + ")", false, &Params(),
                      nullptr);
}

void TSimpleTable::Clear()
{
    TSimpleQuery::Clear();
    m_extraParams->Clear();
    m_hasExtraParams = false;
}
