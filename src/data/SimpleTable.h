// TSimpleTable: a statement that belongs to one table and builds its own
// select and delete texts from its key fields (the parameters of Params(),
// each compared with the placeholder of the same name).
#pragma once

#include "SimpleQuery.h"

class TSimpleTable : public TSimpleQuery
{
public:
    TSimpleTable(TSimpleQueryList::Key key, TSimpleDatabase *database, const std::string &tableName);
    ~TSimpleTable() override;

    // The key field of that name in Params() (flag false) or in
    // ExtraParams() (flag true), created when missing.
    TSimpleParam &AddParam(const std::string &name, bool extra);
    // "select * from <table>" or "select * from <table> where (<condition>)",
    // opened; returns the result.
    TSqlDataSet *Select();
    // "delete from <table>" or "delete from <table> where (<condition>)".
    virtual void Delete();
    // Closes the result, empties both parameter lists.
    void Clear() override;

    const std::string &TableName() const { return m_tableName; }
    TSqlParams &ExtraParams() { return *m_extraParams; }
    bool HasExtraParams() const { return m_hasExtraParams; }

    // The condition over the key fields, in the order they were added;
    // `select` puts a blank before each placeholder.
    std::string ConditionText(bool select);

private:
    std::string m_tableName;
    std::unique_ptr<TSqlParams> m_extraParams;
    bool m_hasExtraParams = false;
};
