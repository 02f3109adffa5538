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
// caller that takes the interface holds a reference (AddRef/ReleaseRef); the
// object is freed when the count returns to 0.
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

class TSimpleManager;

// A holder of one reference to a manager: the reference goes with it.
struct TSimpleManagerUnreference {
    void operator()(TSimpleManager *manager) const;
};
using TSimpleManagerPtr = std::unique_ptr<TSimpleManager, TSimpleManagerUnreference>;

// A manager lives on the heap and goes when its reference count returns to
// 0; it is made by Create only, and its destructor is not public, so nothing
// can free it past its count or hold it any other way.
class TSimpleManager : public ISimpleManager
{
public:
    // A new manager with one reference, held by the returned holder.
    static TSimpleManagerPtr Create(TSimpleDatabaseKind kind);
    // "Firebird", "Postgre" or "Oracle" in any letter case.
    static TSimpleManagerPtr Create(const std::string &kindWord);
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

protected:
    explicit TSimpleManager(TSimpleDatabaseKind kind);
    explicit TSimpleManager(const std::string &kindWord);
    ~TSimpleManager() override;

private:
    void CopyTo(const std::string &prefix, const std::string &name, TSimpleMemData *destination);
    // Makes a statement of class T in the registry under prefix + name.
    template <class T, class... Args> T *Register(const std::string &prefix, const std::string &name, Args &&...args);
    static TSimpleManagerPtr Hold(TSimpleManager *manager);

    std::unique_ptr<TSimpleDatabase> m_database;
    std::unique_ptr<TSimpleQueryList> m_statements;
    std::unique_ptr<TSimpleMemDataList> m_memDatas;
    int m_refCount = 0;
};
