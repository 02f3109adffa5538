// TSimpleManager: the entry point of the data access layer. It owns one
// TSimpleDatabase and a registry of named statements and in-memory data
// sets; a caller asks for a statement by a short name and gets the same
// object until it is released.
//
// Registry names: plain statements "QUERY_" + name, table statements
// "TABLE_" + name, procedure statements "PROC_" + name, in-memory data sets
// the name alone; upper-cased in the letters a to z, and compared without
// regard to the case of those letters only.
#pragma once

#include "SimpleDatabase.h"
#include "SimpleMemData.h"
#include "SimpleProc.h"
#include "SimpleQuery.h"
#include "SimpleTable.h"
#include "SysException.h"

#include <memory>
#include <string>

class ESimpleManager : public Exception
{
public:
    using Exception::Exception;
};

// The manager's operations for callers that hold it as an interface. A
// caller that takes the interface holds a reference (AddRef/ReleaseRef) and
// must not also free the object itself; the object is freed when the count
// returns to 0.
class ISimpleManager
{
public:
    virtual int AddRef() = 0;
    virtual int ReleaseRef() = 0;
    virtual TSimpleQuery *Query(const std::string &name) = 0;
    virtual TSimpleTable *Table(const std::string &name) = 0;
    virtual TSimpleProc *Proc(const std::string &name) = 0;
    virtual TSimpleMemData *MemData(const std::string &name) = 0;
    virtual void CopyQueryTo(const std::string &name, TSimpleMemData *destination) = 0;
    virtual void CopyTableTo(const std::string &name, TSimpleMemData *destination) = 0;
    virtual void CopyProcTo(const std::string &name, TSimpleMemData *destination) = 0;
    virtual void FreeQuery(const std::string &name) = 0;
    virtual void FreeTable(const std::string &name) = 0;
    virtual void FreeProc(const std::string &name) = 0;
    virtual void FreeMemData(const std::string &name) = 0;

protected:
    virtual ~ISimpleManager() = default;
};

class TSimpleManager : public ISimpleManager
{
public:
    explicit TSimpleManager(TSimpleDatabaseKind kind);
    // "Firebird", "Postgre" or "Oracle" in any letter case.
    explicit TSimpleManager(const std::string &kindWord);
    ~TSimpleManager() override;
    TSimpleManager(const TSimpleManager &) = delete;
    TSimpleManager &operator=(const TSimpleManager &) = delete;

    virtual TSimpleQuery *FindStatement(const std::string &registryName);
    virtual TSimpleMemData *FindMemData(const std::string &name);
    TSimpleQuery *Query(const std::string &name) override;
    TSimpleTable *Table(const std::string &name) override;
    TSimpleProc *Proc(const std::string &name) override;
    // Fails with the framework's invalid-name error for a name that is not an
    // identifier; nothing is registered then.
    TSimpleMemData *MemData(const std::string &name) override;
    // Fill an in-memory data set from a registered statement's open result.
    // ESimpleManager "Невалидна дестинация за " + name without a destination,
    // and "Няма регистрирана заявка " + name when no statement of that family
    // and name is registered; the destination is not touched then.
    void CopyQueryTo(const std::string &name, TSimpleMemData *destination) override;
    void CopyTableTo(const std::string &name, TSimpleMemData *destination) override;
    void CopyProcTo(const std::string &name, TSimpleMemData *destination) override;
    // Release a registered statement or data set; nothing when there is none.
    void FreeQuery(const std::string &name) override;
    void FreeTable(const std::string &name) override;
    void FreeProc(const std::string &name) override;
    void FreeMemData(const std::string &name) override;

    int AddRef() override;
    int ReleaseRef() override;

    TSimpleDatabase *Database() const { return m_database.get(); }
    TSimpleQueryList &Statements() { return *m_statements; }
    TSimpleMemDataList &MemDatas() { return *m_memDatas; }

private:
    void CopyTo(const std::string &prefix, const std::string &name, TSimpleMemData *destination);
    template <class T> T *Register(const std::string &prefix, std::unique_ptr<T> statement, const std::string &name);

    std::unique_ptr<TSimpleDatabase> m_database;
    std::unique_ptr<TSimpleQueryList> m_statements;
    std::unique_ptr<TSimpleMemDataList> m_memDatas;
    int m_refCount = 0;
};
