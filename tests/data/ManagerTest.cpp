// The data-access manager: its registry, release, destruction order, the
// in-memory data sets and the copy operations; and InitDatabase.
#include "DBInit.h"
#include "TestServers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Lookups fold the case of a to z only. TableName keeps the case as given, while Name() is the
// kind's prefix plus the name in upper case. The three kinds register separately under different
// prefixes.
TEST(Manager, RegistryNamesAndLetterCase)
{
    // The manager and its statements are only registered here; no statement in this test runs
    // against a server.
    auto m = TSimpleManager::Create(dkFirebird);
    TSimpleTable *t = m->Table("MailMessages");
    EXPECT_EQ(m->Table("MAILMESSAGES"), t);
    EXPECT_EQ(m->Table("mailmessages"), t);
    EXPECT_EQ(t->TableName(), "MailMessages");
    EXPECT_EQ(t->Name(), "TABLE_MAILMESSAGES");

    TSimpleQuery *q = m->Query("MailMessages");
    TSimpleProc *p = m->Proc("MailMessages");
    // The casts let pointers of different statement types be compared through their common base.
    EXPECT_NE(static_cast<TSimpleQuery *>(t), q);
    EXPECT_NE(static_cast<TSimpleQuery *>(p), q);
    EXPECT_EQ(q->Name(), "QUERY_MAILMESSAGES");
    EXPECT_EQ(p->Name(), "PROC_MAILMESSAGES");
    EXPECT_EQ(p->ProcName(), "MailMessages");
    // FindStatement wants the full registered name with its prefix, in any case; the bare name
    // finds nothing.
    EXPECT_EQ(m->FindStatement("table_MailMessages"), t);
    EXPECT_EQ(m->FindStatement("MailMessages"), nullptr);

    // Only a to z change case: Cyrillic names in the two cases are two
    // entries, kept with their Cyrillic letters as given.
    TSimpleQuery *lower = m->Query("поща");
    TSimpleQuery *upper = m->Query("ПОЩА");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(lower->Name(), "QUERY_поща");
    EXPECT_EQ(m->Query("поща"), lower);
    // Five entries: the table, the query, the proc and the two Cyrillic queries.
    EXPECT_EQ(m->Statements().Count(), 5);
}

TEST(Manager, ReleaseGivesAFreshClosedStatementNextTime)
{
    auto m = TestManager(dkFirebird);
    TSimpleQuery *q = m->Query("ClearMailMessages");
    q->ParamByName("A").SetAsInteger(1);
    q->Execute("select count(*) from MAILMESSAGES where 1 = :A", true);
    EXPECT_FALSE(q->IsEmpty());
    // Release removes the statement from the registry and destroys it; q must not be used after
    // this line.
    q->Release();
    EXPECT_EQ(m->FindStatement("QUERY_ClearMailMessages"), nullptr);

    // Asking again under the same name builds a new statement: no parameters, no rows, not active.
    TSimpleQuery *fresh = m->Query("ClearMailMessages");
    EXPECT_EQ(fresh->Params().Count(), 0);
    EXPECT_TRUE(fresh->IsEmpty());
    EXPECT_FALSE(fresh->Query()->Active());

    // FreeQuery takes the bare name and matches it whatever its case.
    m->FreeQuery("clearmailmessages");
    EXPECT_EQ(m->Statements().Count(), 0);
    // Names never requested: nothing happens.
    m->FreeTable("NeverRequested");
    m->FreeProc("NeverRequested");
    m->FreeMemData("NeverRequested");
    EXPECT_EQ(m->Statements().Count(), 0);

    // A statement made by a list of its own leaves that list on Release.
    TSimpleQueryList own;
    // A list made by the test registers the statement there, not among the manager's Statements().
    TSimpleQuery *statement = own.Create(m->Database());
    statement->Execute("select 1 from rdb$database", true);
    EXPECT_EQ(&statement->OwnerList(), &own);
    statement->Release();
    // Release removed the statement from the list it belongs to.
    EXPECT_EQ(own.Count(), 0);
}

// A statement that records its destruction and whether the database's
// connection was still there.
class TracedQuery : public TSimpleQuery
{
public:
    // The list's Create supplies the key and passes the remaining arguments through to this
    // constructor.
    TracedQuery(TSimpleQueryList::Key key, TSimpleDatabase *db, std::vector<std::string> &log, std::string tag)
        : TSimpleQuery(key, db), m_log(log), m_tag(std::move(tag))
    {
    }
    // The message records whether the database's connection was open at the moment this statement
    // was destroyed.
    ~TracedQuery() override
    {
        // The database is still alive: its connection is open.
        m_log.push_back(m_tag + (Database()->GetConnection()->Connected() ? " connected" : " closed"));
    }

private:
    // Only a reference is kept, so the log must outlive the statement; each test's vector outlives
    // its manager.
    std::vector<std::string> &m_log;
    std::string m_tag;
};

TEST(Manager, DestructionFreesStatementsNewestFirstThenTheDatabase)
{
    std::vector<std::string> log;
    {
        auto m = TestManager(dkPostgre);
        for (const char *tag : {"first", "second", "third"}) {
            // Created through the manager's list, so destroying the manager destroys these
            // statements.
            TracedQuery *q = m->Statements().Create<TracedQuery>(m->Database(), log, tag);
            // Given the name Query() would use, so the statement sits in the registry like a
            // normal query.
            q->SetName(std::string("QUERY_") + tag);
            q->Execute("select * from MAILMESSAGES", true);
        }
        m->Table("MailMessages")->Select();
        // A table and an in-memory data set also exist at destruction; only the traced queries
        // write to the log.
        m->MemData("Copy");
    }
    // Newest first, and each one while the connection is still open, so the database outlives its
    // statements.
    EXPECT_EQ(log, (std::vector<std::string>{"third connected", "second connected", "first connected"}));
}

// The manager is reference counted as well as held by its smart pointer; it is destroyed only when
// both have let it go.
TEST(Manager, InterfaceCallersHoldAReference)
{
    std::vector<std::string> log;
    // The lowercase kind word is accepted, as DatabaseKindFromName matches in any case.
    TSimpleManagerPtr holder = TSimpleManager::Create(std::string("firebird"));
    TSimpleManager *object = holder.get();
    object->Statements().Create<TracedQuery>(object->Database(), log, "held");
    ISimpleManager *manager = object;
    // AddRef returns the new count, 2: one for the holder and one for this caller.
    EXPECT_EQ(manager->AddRef(), 2);
    TSimpleQuery *q = manager->Query("x");
    // Interface and object share one registry, with case-insensitive names.
    EXPECT_EQ(object->Query("X"), q);
    // Only "x" is freed; the traced statement, which was never named "x", stays, so the count is
    // 1.
    manager->FreeQuery("x");
    EXPECT_EQ(object->Statements().Count(), 1);
    // The holder's reference goes first; the interface caller's last one
    // frees the manager and its statements.
    holder.reset();
    EXPECT_TRUE(log.empty());
    // The last ReleaseRef returns 0 and destroys the manager with its statements; manager must not
    // be used after this.
    EXPECT_EQ(manager->ReleaseRef(), 0);
    // "closed": this manager was never connected, because no statement here ran.
    EXPECT_EQ(log, std::vector<std::string>{"held closed"});
}

TEST(ManagerMemData, NamesAndCopies)
{
    auto m = TestManager(dkFirebird);
    RunSql(*m, "delete from MAILMESSAGES");
    RunSql(*m, "insert into MAILMESSAGES (MM_ID, MM_ISSENT, MM_SUBJECT, MM_MASSAGE) values (1, 0, 'Първо', 'Тяло 1')");
    RunSql(*m, "insert into MAILMESSAGES (MM_ID, MM_ISSENT, MM_SUBJECT, MM_MASSAGE) values (2, 0, 'Второ', 'Тяло 2')");

    TSimpleMemData *copy = m->MemData("Waiting");
    // Data set names are kept in upper case and found in any case.
    EXPECT_EQ(copy->Name(), "WAITING");
    EXPECT_EQ(m->MemData("WAITING"), copy);
    EXPECT_EQ(m->FindMemData("waiting"), copy);
    // A name must be a valid component name: Cyrillic letters and a leading digit are both
    // rejected, and rejected names are not registered, so the count below stays 1.
    EXPECT_THAT([&] { m->MemData("Писма"); }, ThrowsMessage<ESqlError>("'Писма' is not a valid component name"));
    EXPECT_THROW(m->MemData("1st"), ESqlError);
    EXPECT_EQ(m->MemDatas().Count(), 1);

    EXPECT_THAT([&] { m->CopyTableTo("MailMessages", nullptr); },
                ThrowsMessage<ESimpleManager>("Невалидна дестинация за MailMessages"));
    // Nothing registered under the name: an error, the destination untouched.
    EXPECT_THAT([&] { m->CopyTableTo("MailMessages", copy); },
                ThrowsMessage<ESimpleManager>("Няма регистрирана заявка MailMessages"));
    EXPECT_EQ(copy->FieldDefs().size(), 0u);

    // A registered statement without an open result: nothing is copied.
    TSimpleTable *t = m->Table("MailMessages");
    m->CopyTableTo("MailMessages", copy);
    EXPECT_EQ(copy->RecordCount(), 0);

    // Both rows inserted above have MM_ISSENT 0, so both are expected in the copy.
    t->AddParam("MM_ISSENT", false).SetAsInteger(0);
    t->Select();
    t->Next(); // the copy starts from the first row all the same
    // The copy starts from the first row whatever the cursor position is, and leaves the source at
    // its end, so Eof() is true.
    m->CopyTableTo("mailmessages", copy);
    EXPECT_TRUE(t->Eof());
    ASSERT_EQ(copy->RecordCount(), 2);
    // The order of the copied rows is not assumed, so each row is matched by its MM_ID.
    for (int row = 0; row < 2; ++row) {
        const int id = copy->Value(row, "MM_ID").toInt();
        EXPECT_EQ(copy->Value(row, "MM_SUBJECT").toString().toStdString(), id == 1 ? "Първо" : "Второ");
        // Fields are found by name in any letter case.
        EXPECT_EQ(copy->Value(row, "mm_massage").toString().toStdString(), id == 1 ? "Тяло 1" : "Тяло 2");
    }

    // Into a data set that has fields: same-named fields only.
    TSimpleQuery *q = m->Query("ids");
    q->Execute("select MM_ID, MM_ISSENT as OTHER from MAILMESSAGES", true);
    // Rows are appended to the two already there, giving 4, and only fields whose names the
    // destination already has are filled: the new rows' MM_ID values sum to 1 + 2 = 3 and their
    // MM_SUBJECT is null.
    m->CopyQueryTo("IDS", copy);
    ASSERT_EQ(copy->RecordCount(), 4);
    EXPECT_EQ(copy->Value(2, "MM_ID").toInt() + copy->Value(3, "MM_ID").toInt(), 3);
    EXPECT_TRUE(copy->Value(3, "MM_SUBJECT").isNull());

    // Freeing is case-insensitive as well; the two data sets made afterwards are left for the
    // manager's destruction.
    m->FreeMemData("waiting");
    EXPECT_EQ(m->FindMemData("WAITING"), nullptr);
    m->MemData("Second");
    m->MemData("Third");
}

TEST(ManagerInit, InitDatabaseWithAWrongPasswordFailsAtTheFirstStatement)
{
    // With a wrong password InitDatabase still sets the global DBManager and does not throw; the
    // failure is kept in LastError.
    InitDatabase("127.0.0.1", 3050, kFirebirdTestPath, kServiceUser, "wrong");
    ASSERT_TRUE(DBManager);
    TSimpleDatabase *db = DBManager->Database();
    EXPECT_EQ(db->GetKind(), dkFirebird);
    EXPECT_FALSE(db->LastError().empty());
    EXPECT_FALSE(db->GetConnection()->Connected());
    // The Database line is built as host "/" port ":" path, as for any dkFirebird database.
    EXPECT_EQ(db->GetConnection()->Params().Value("Database"),
              std::string("127.0.0.1/3050:") + kFirebirdTestPath);
    // The first statement is where the login fails, with an ESqlError whose message mentions the
    // password.
    EXPECT_THAT([&] { DBManager->Table("blobsettings")->Select(); }, ThrowsMessage<ESqlError>(HasSubstr("password")));
    // The global manager is reset so the next InitDatabase starts from nothing.
    DBManager.reset();
}

TEST(ManagerInit, InitDatabaseWithTheServiceLoginLeavesTheConnectionClosed)
{
    InitDatabase("127.0.0.1", 3050, kFirebirdTestPath, kServiceUser, kServicePassword);
    ASSERT_TRUE(DBManager);
    EXPECT_EQ(DBManager->Database()->LastError(), "");
    // With a correct login the connection is still not open after InitDatabase.
    EXPECT_FALSE(DBManager->Database()->GetConnection()->Connected());
    EXPECT_FALSE(SimpleDebugEnabled) << "the test command line has no DEBUG";
    TSimpleTable *t = DBManager->Table("blobsettings");
    t->AddParam("bs_userid", false).SetAsInteger(1);
    t->AddParam("bs_setting", false).SetAsSmallInt(18001);
    t->Select();
    // Release frees the table before the manager itself is reset.
    t->Release();
    DBManager.reset();
}

} // namespace
