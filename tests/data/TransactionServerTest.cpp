// The layer's own transactions against the real Firebird and PostgreSQL test
// servers: statements run in them, a row claimed in one is not another's,
// and a rollback gives it back; and the texts of a Firebird database whose
// columns have the character set NONE.
#include "LegacyText.h"
#include "SimpleQueryDebug.h"
#include "SqlTransaction.h"
#include "TestServers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Throws;

class TransactionServer : public ::testing::TestWithParam<TSimpleDatabaseKind>
{
protected:
    void SetUp() override
    {
        m = TestManager(GetParam());
        other = TestManager(GetParam());
        RunSql(*m, "delete from MAILMESSAGES");
        for (int id : {1, 2})
            RunSql(*m, "insert into MAILMESSAGES (MM_ID, MM_ISSENT, MM_SUBJECT) values (" + std::to_string(id) +
                           ", 0, 'S" + std::to_string(id) + "')");
    }
    void TearDown() override
    {
        SimpleDebugStatementHook = &TSimpleQueryDebug::DebugStatement;
        other.reset();
        m.reset();
    }

    static TSimpleQuery::TClaim Claim(TSimpleManager &manager, int id)
    {
        return manager.Query("claim")->ClaimRow("MAILMESSAGES", "MM_ID", id, "MM_ISSENT", 0);
    }
    static TSqlConnection &Connection(TSimpleManager &manager) { return *manager.Database()->GetConnection(); }

    // The queue pass's mark of a sent mail.
    static void Mark(TSimpleManager &manager, int id, const std::string &recipients)
    {
        TSimpleQuery *update = manager.Query("ClearMailMessages");
        update->Clear();
        update->ParamByName("MM_ID").SetAsInteger(id);
        update->ParamByName("MM_SENDER").SetAsString("поща@dorvik.bg");
        update->ParamByName("MM_RECIVERS").SetAsString(recipients);
        update->Execute("UPDATE MAILMESSAGES\rSET MM_ISSENT = 1, \rMM_SENDER = :MM_SENDER , "
                        "MM_RECIVERS = :MM_RECIVERS \rWHERE MM_ID = :MM_ID",
                        false);
    }

    // A row another transaction holds: Firebird says so, PostgreSQL skips it.
    TSimpleQuery::TClaim HeldElsewhere() const
    {
        return GetParam() == dkFirebird ? TSimpleQuery::clTaken : TSimpleQuery::clNoRow;
    }

    TSimpleManagerPtr m;
    TSimpleManagerPtr other;
};

// A claimed row is not another connection's until the claim ends: after a
// commit of its mark it waits no more, after a rollback it is free again.
TEST_P(TransactionServer, AClaimedRowIsHeldUntilItsTransactionEnds)
{
    {
        TSqlTransaction claim(Connection(*m));
        ASSERT_EQ(Claim(*m, 1), TSimpleQuery::clHeld);
        {
            TSqlTransaction second(Connection(*other));
            EXPECT_EQ(Claim(*other, 1), HeldElsewhere());
            EXPECT_EQ(Claim(*other, 2), TSimpleQuery::clHeld) << "another row stays free";
        }
        Mark(*m, 1, "Иван <ivan@example.com>");
        claim.Commit();
    }
    {
        TSqlTransaction second(Connection(*other));
        EXPECT_EQ(Claim(*other, 1), TSimpleQuery::clNoRow) << "marked: it waits no more";
    }
    {
        TSqlTransaction claim(Connection(*m));
        ASSERT_EQ(Claim(*m, 2), TSimpleQuery::clHeld);
        Mark(*m, 2, "x@example.com");
        // Ends without Commit: the mark is undone and the row is free.
    }
    TSqlTransaction second(Connection(*other));
    EXPECT_EQ(Claim(*other, 2), TSimpleQuery::clHeld);
    second.Rollback();
    EXPECT_EQ(CountRows(*m, "MAILMESSAGES", "MM_ISSENT = 0"), 1);
}

// What runs in the transaction writes Cyrillic text into VARCHAR and text
// BLOB columns as the connection's own statements do, and reads it back in
// the transaction before the commit.
TEST_P(TransactionServer, StatementsInTheTransactionReadAndWriteText)
{
    const std::string recipients = "\"Иван Петров\" <ivan@example.org>, b@example.com";
    TSqlTransaction transaction(Connection(*m));
    Mark(*m, 1, recipients);
    TSimpleQuery *q = m->Query("read");
    q->ParamByName("MM_ID").SetAsInteger(1);
    q->Execute("select MM_ID, MM_SENDER, MM_ISSENT from MAILMESSAGES where MM_ID = :MM_ID", true);
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->FieldByName("MM_SENDER").AsString(), "поща@dorvik.bg");
    EXPECT_EQ(q->FieldByName("MM_ISSENT").AsInteger(), 1);
    q->Next();
    EXPECT_TRUE(q->Eof());
    transaction.Commit();

    TSimpleTable *t = m->Table("MailMessages");
    t->AddParam("MM_ID", false).SetAsInteger(1);
    t->Select();
    EXPECT_EQ(t->FieldByName("MM_RECIVERS").AsString(), recipients);
    EXPECT_EQ(t->FieldByName("MM_SENDER").AsString(), "поща@dorvik.bg");
}

// A text too long for its column is refused in the transaction, not cut.
TEST_P(TransactionServer, ATextTooLongForItsColumnIsRefused)
{
    TSqlTransaction transaction(Connection(*m));
    TSimpleQuery *q = m->Query("long");
    q->ParamByName("S").SetAsString(std::string(300, 'x'));
    EXPECT_THAT([&] { q->Execute("update MAILMESSAGES set MM_SENDER = :S where MM_ID = 1", false); },
                Throws<ESqlError>());
}

// The claim is a statement as any other: the debugging hook sees its text,
// the database kind's own.
TEST_P(TransactionServer, TheClaimGoesThroughTheDebuggingHook)
{
    std::vector<std::string> seen;
    SimpleDebugStatementHook = [&](std::string &text, TSqlParams *) { seen.push_back(text); };
    TSqlTransaction transaction(Connection(*m));
    Claim(*m, 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_THAT(seen[0], HasSubstr("select MM_ID from MAILMESSAGES where MM_ID = :MM_ID and MM_ISSENT = :MM_ISSENT"));
    EXPECT_THAT(seen[0], EndsWith(GetParam() == dkFirebird ? " with lock\r\n" : " for update skip locked\r\n"));
}

// Firebird holds several claims on one connection at once, one in use at a
// time; PostgreSQL has one transaction a connection and refuses a second.
TEST_P(TransactionServer, SeveralClaimsOnOneConnection)
{
    auto first = std::make_unique<TSqlTransaction>(Connection(*m));
    ASSERT_EQ(Claim(*m, 1), TSimpleQuery::clHeld);
    first->Suspend();
    if (GetParam() != dkFirebird) {
        EXPECT_THAT([&] { TSqlTransaction second(Connection(*m)); }, Throws<ESqlError>());
        return;
    }
    TSqlTransaction second(Connection(*m));
    ASSERT_EQ(Claim(*m, 2), TSimpleQuery::clHeld);
    second.Suspend();
    {
        TSqlTransaction elsewhere(Connection(*other));
        EXPECT_EQ(Claim(*other, 1), TSimpleQuery::clTaken);
        EXPECT_EQ(Claim(*other, 2), TSimpleQuery::clTaken);
    }
    first->Resume();
    EXPECT_THAT([&] { second.Resume(); }, Throws<ESqlError>()) << "two in use at once";
    Mark(*m, 1, "a@example.com");
    first->Commit();
    second.Resume();
    Mark(*m, 2, "b@example.com");
    second.Commit();
    EXPECT_EQ(CountRows(*m, "MAILMESSAGES", "MM_ISSENT = 1"), 2);
}

INSTANTIATE_TEST_SUITE_P(Servers, TransactionServer, ::testing::Values(dkFirebird, dkPostgre),
                         [](const auto &info) { return KindName(info.param); });

// A Firebird database in the legacy form: every text column of the
// character set NONE, holding the bytes that Windows programs stored.
class LegacyTextDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m = TSimpleManager::Create(dkFirebird);
        UseTestServer(*m->Database());
        m->Database()->SetDatabasePath("/var/lib/firebird/3.0/data/dvk_mail_none.fdb");
        RunSql(*m, "delete from MAILMESSAGES");
    }
    // A row whose subject (VARCHAR) and body (text BLOB) hold these bytes.
    void Insert(int id, const std::string &hexSubject, const std::string &hexBody)
    {
        RunSql(*m, "insert into MAILMESSAGES (MM_ID, MM_ISSENT, MM_SUBJECT, MM_MASSAGE, MM_USERID) values (" +
                       std::to_string(id) + ", 0, x'" + hexSubject + "', CAST(x'" + hexBody +
                       "' AS BLOB SUB_TYPE TEXT CHARACTER SET NONE), 'u" + std::to_string(id) + "')");
    }
    TSimpleManagerPtr m;
};

TEST_F(LegacyTextDatabase, Windows1251BytesReadAsTheirText)
{
    const struct {
        const char *name;
        std::string subjectHex, bodyHex;
        std::string subject, body;
    } cases[] = {
        // "Плащане" and "<p>Ёж и ъгъл</p>" as Windows-1251 bytes.
        {"windows_1251", "cfebe0f9e0ede5", "3c703ea8e620e820fae3faeb3c2f703e", "Плащане", "<p>Ёж и ъгъл</p>"},
        // Text that a newer program stored as UTF-8 stays as it is.
        {"utf_8", "d09fd180d0b8d0b2d0b5d182", "d09fd180d0b8d0b2d0b5d182", "Привет", "Привет"},
        {"ascii", "506179", "3c623e", "Pay", "<b>"},
    };
    int id = 0;
    for (const auto &c : cases)
        Insert(++id, c.subjectHex, c.bodyHex);
    TSimpleTable *t = m->Table("MailMessages");
    t->AddParam("MM_ISSENT", false).SetAsInteger(0);
    t->Select();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(t->Eof());
        EXPECT_EQ(t->FieldByName("MM_SUBJECT").AsString(), c.subject);
        EXPECT_EQ(t->FieldByName("MM_MASSAGE").AsString(), c.body);
        EXPECT_EQ(t->FieldByName("MM_SUBJECT").DataType(), TFieldType::ftString);
        EXPECT_EQ(t->FieldByName("MM_MASSAGE").DataType(), TFieldType::ftMemo);
        t->Next();
    }
    EXPECT_TRUE(t->Eof());
}

// A byte that Windows-1251 leaves unassigned: that field cannot be read, the
// row's other fields can, and the next row is read as usual.
TEST_F(LegacyTextDatabase, AnUndecodableTextIsAnErrorOfItsFieldOnly)
{
    Insert(1, "41984142", "3c703e");
    Insert(2, "cfebe0f9e0ede5", "3c703e");
    TSimpleTable *t = m->Table("MailMessages");
    t->AddParam("MM_ISSENT", false).SetAsInteger(0);
    t->Select();
    EXPECT_THAT([&] { t->FieldByName("MM_SUBJECT").AsString(); }, Throws<ESqlTextError>());
    EXPECT_EQ(t->FieldByName("MM_MASSAGE").AsString(), "<p>");
    EXPECT_EQ(t->FieldByName("MM_ID").AsInteger(), 1);
    t->Next();
    EXPECT_EQ(t->FieldByName("MM_SUBJECT").AsString(), "Плащане");
}

} // namespace
