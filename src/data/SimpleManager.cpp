/*
 * Keeps one database object and two registries, one of statements and one of in-memory data sets,
 * and hands out one object per name. Each lookup finds an entry by prefixed name, ignoring the
 * case of a to z, and creates it on a miss. Statements are created bound to the manager's
 * database, so the destructor releases data sets, then statements, before the database. The Copy
 * methods fill a data set from a registered statement's result, and the Free methods release
 * entries by name. The manager itself lives by a reference count that Create starts at one and
 * ReleaseRef ends with delete.
 */
#include "SimpleManager.h"

namespace {

const std::string kQueryPrefix = "query_";
const std::string kTablePrefix = "table_";
const std::string kProcPrefix = "proc_";

} // namespace

TSimpleManager::TSimpleManager(TSimpleDatabaseKind kind)
    : m_database(std::make_unique<TSimpleDatabase>(kind)), m_statements(std::make_unique<TSimpleQueryList>()),
      m_memDatas(std::make_unique<TSimpleMemDataList>())
{
}

TSimpleManager::TSimpleManager(const std::string &kindWord) : TSimpleManager(DatabaseKindFromName(kindWord))
{
}

TSimpleManager::~TSimpleManager()
{
    // In-memory data sets, newest first; then the statements, newest first;
    // the database last, since the statements use its connection.
    for (int i = m_memDatas->Count() - 1; i >= 0; --i)
        (*m_memDatas)[i]->Release();
    m_memDatas.reset();
    for (int i = m_statements->Count() - 1; i >= 0; --i)
        (*m_statements)[i]->Release();
    m_statements.reset();
    m_database.reset();
}

TSimpleQuery *TSimpleManager::FindStatement(const std::string &registryName)
{
    // Linear scan; the first entry whose name matches, ignoring the case of a to z, wins.
    for (int i = 0; i < m_statements->Count(); ++i)
        if (SameNameAscii((*m_statements)[i]->Name(), registryName))
            return (*m_statements)[i];
    return nullptr;
}

TSimpleMemData *TSimpleManager::FindMemData(const std::string &name)
{
    for (int i = 0; i < m_memDatas->Count(); ++i)
        if (SameNameAscii((*m_memDatas)[i]->Name(), name))
            return (*m_memDatas)[i];
    return nullptr;
}

template <class T, class... Args>
T *TSimpleManager::Register(const std::string &prefix, const std::string &name, Args &&...args)
{
    T *statement = m_statements->Create<T>(m_database.get(), std::forward<Args>(args)...);
    // Stored upper-cased, e.g. prefix query_ and name Orders become QUERY_ORDERS, which the
    // lowercase prefix in later lookups still matches.
    statement->SetName(UpperAscii(prefix + name));
    return statement;
}

TSimpleQuery *TSimpleManager::Query(const std::string &name)
{
    // Looking up query_ + name finds the entry registered by an earlier call with the same name in
    // any letter case.
    if (TSimpleQuery *found = FindStatement(kQueryPrefix + name))
        return found;
    return Register<TSimpleQuery>(kQueryPrefix, name);
}

TSimpleTable *TSimpleManager::Table(const std::string &name)
{
    if (TSimpleQuery *found = FindStatement(kTablePrefix + name))
        return static_cast<TSimpleTable *>(found);
    // The name goes twice: once into the registry name, once to the TSimpleTable constructor after
    // the database.
    return Register<TSimpleTable>(kTablePrefix, name, name);
}

TSimpleProc *TSimpleManager::Proc(const std::string &name)
{
    if (TSimpleQuery *found = FindStatement(kProcPrefix + name))
        return static_cast<TSimpleProc *>(found);
    return Register<TSimpleProc>(kProcPrefix, name, name);
}

TSimpleMemData *TSimpleManager::MemData(const std::string &name)
{
    if (TSimpleMemData *found = FindMemData(name))
        return found;
    // The data set is created before it is named, so a failing name must remove it again below.
    TSimpleMemData *memData = m_memDatas->Create();
    try {
        memData->SetName(UpperAscii(name));
    } catch (...) {
        // An invalid name registers nothing.
        m_memDatas->Remove(memData);
        throw;
    }
    return memData;
}

void TSimpleManager::CopyTo(const std::string &prefix, const std::string &name, TSimpleMemData *destination)
{
    // The destination is checked before the lookup, so a null destination reports that error even
    // when no statement is registered.
    if (!destination)
        throw ESimpleManager("Невалидна дестинация за " + name);
    TSimpleQuery *statement = FindStatement(prefix + name);
    if (!statement)
        throw ESimpleManager("Няма регистрирана заявка " + name);
    destination->FillFrom(statement->Query());
}

void TSimpleManager::CopyQueryTo(const std::string &name, TSimpleMemData *destination)
{
    CopyTo(kQueryPrefix, name, destination);
}

void TSimpleManager::CopyTableTo(const std::string &name, TSimpleMemData *destination)
{
    CopyTo(kTablePrefix, name, destination);
}

void TSimpleManager::CopyProcTo(const std::string &name, TSimpleMemData *destination)
{
    CopyTo(kProcPrefix, name, destination);
}

void TSimpleManager::FreeQuery(const std::string &name)
{
    if (TSimpleQuery *found = FindStatement(kQueryPrefix + name))
        found->Release();
}

void TSimpleManager::FreeTable(const std::string &name)
{
    if (TSimpleQuery *found = FindStatement(kTablePrefix + name))
        found->Release();
}

void TSimpleManager::FreeProc(const std::string &name)
{
    if (TSimpleQuery *found = FindStatement(kProcPrefix + name))
        found->Release();
}

void TSimpleManager::FreeMemData(const std::string &name)
{
    if (TSimpleMemData *found = FindMemData(name))
        found->Release();
}

int TSimpleManager::AddRef()
{
    return ++m_refCount;
}

int TSimpleManager::ReleaseRef()
{
    // The count is read into a local before delete this, so the return uses no member of the freed
    // object.
    const int count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

TSimpleManagerPtr TSimpleManager::Create(TSimpleDatabaseKind kind)
{
    return Hold(new TSimpleManager(kind));
}

TSimpleManagerPtr TSimpleManager::Create(const std::string &kindWord)
{
    return Hold(new TSimpleManager(kindWord));
}

TSimpleManagerPtr TSimpleManager::Hold(TSimpleManager *manager)
{
    // The new object starts at 0; AddRef makes it 1, the reference the holder gives back through
    // ReleaseRef when destroyed.
    manager->AddRef();
    return TSimpleManagerPtr(manager);
}

void TSimpleManagerUnreference::operator()(TSimpleManager *manager) const
{
    manager->ReleaseRef();
}
