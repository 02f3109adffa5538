/*
 * A statement carrying a procedure name and its own parameter list, freed before the base
 * statement.
 */
#include "SimpleProc.h"

TSimpleProc::TSimpleProc(TSimpleQueryList::Key key, TSimpleDatabase *database, const std::string &procName)
    : TSimpleQuery(key, database), m_procParams(std::make_unique<TSqlParams>()), m_procName(procName)
{
}

TSimpleProc::~TSimpleProc()
{
    m_procParams.reset();
}
