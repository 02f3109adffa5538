#include "SimpleProc.h"

TSimpleProc::TSimpleProc(TSimpleDatabase *database, const std::string &procName)
    : TSimpleQuery(database), m_procParams(std::make_unique<TSqlParams>()), m_procName(procName)
{
}

TSimpleProc::~TSimpleProc()
{
    m_procParams.reset();
}
