// TSimpleProc: a statement that belongs to a procedure name. It runs the text
// its caller passes to Execute, exactly like a plain statement; the name is
// not put into the text.
#pragma once

#include "SimpleQuery.h"

class TSimpleProc : public TSimpleQuery
{
public:
    TSimpleProc(TSimpleQueryList::Key key, TSimpleDatabase *database, const std::string &procName);
    ~TSimpleProc() override;

    const std::string &ProcName() const { return m_procName; }
    TSqlParams &ProcParams() { return *m_procParams; }

private:
    std::unique_ptr<TSqlParams> m_procParams;
    std::string m_procName;
};
