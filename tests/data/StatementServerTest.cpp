// Statements against the real Firebird and PostgreSQL test servers: round
// trips of text, numbers and bytes, parameters, generated table statements,
// sequences, session variables and the errors of the layer and the servers.
#include "SimpleQueryDebug.h"
#include "TestServers.h"

#include <QBuffer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::ThrowsMessage;


const std::string kSubject = "Плащане по договор № 15";
const std::string kBody = "Уважаеми клиенти,\r\n<b>плащането</b> е получено.\r\nЪгъл, Эх, ёж — „кавички“ ще се загубят";

class StatementServer : public ::testing::TestWithParam<TSimpleDatabaseKind>
{
protected:
    void SetUp() override
    {
        m = TestManager(GetParam());
        RunSql(*m, "delete from MAILMESSAGES");
        RunSql(*m, "delete from MAILMESSAGES_VC");
        RunSql(*m, "delete from blobsettings");
    }
    void TearDown() override
    {
        SimpleDebugStatementHook = &TSimpleQueryDebug::DebugStatement;
        m.reset();
    }

    // Inserts one mail through parameters set by name.
    void InsertMail(const std::string &table, int id, const std::string &subject, const std::string &body)
    {
        TSimpleQuery *q = m->Query("insert");
        q->Clear();
        q->ParamByName("MM_ID").SetAsInteger(id);
        q->ParamByName("mm_issent").SetAsInteger(0);
        q->ParamByName("MM_SUBJECT").SetAsString(subject);
        q->ParamByName("MM_MASSAGE").SetAsString(body);
        q->ParamByName("MM_USERID").SetAsString("7");
        q->Execute("insert into " + table +
                       " (MM_ID, MM_ISSENT, MM_SUBJECT, MM_MASSAGE, MM_USERID)\r\n"
                       "values (:MM_ID, :MM_ISSENT, :MM_SUBJECT, :MM_MASSAGE, :MM_USERID)",
                   false);
    }

    // What differs between the two kinds of server, in one place.
    bool Firebird() const { return GetParam() == dkFirebird; }
    // The clause that a select of expressions needs.
    std::string FromDual() const { return Firebird() ? " from rdb$database" : ""; }
    // A sequence kept below 2^31, and one that the tests move beyond it.
    std::string SmallSequence() const { return Firebird() ? "GEN_DVK_TEST" : "seq_dvk_test"; }
    std::string LargeSequence() const { return Firebird() ? "GEN_DVK_LARGE" : "seq_dvk_large"; }
    // A select of the session variables dvk_user (U) and dvk_mode (M).
    std::string SessionVariablesSelect() const
    {
        return Firebird() ? "select rdb$get_context('USER_SESSION', 'dvk_user') as U, "
                            "rdb$get_context('USER_SESSION', 'dvk_mode') as M from rdb$database"
                          : "select current_setting('sv.dvk_user') as U, current_setting('sv.dvk_mode', true) as M";
    }

    TSimpleManagerPtr m;
};

// Cyrillic text reads back the same from VARCHAR and from text BLOB columns,
// and an update writes text into both forms.
TEST_P(StatementServer, CyrillicTextRoundTripsThroughVarcharAndTextBlob)
{
    InsertMail("MAILMESSAGES", 1, kSubject, kBody);
    InsertMail("MAILMESSAGES_VC", 1, kSubject, kBody);

    for (const char *table : {"MailMessages", "MAILMESSAGES_VC"}) {
        TSimpleTable *t = m->Table(table);
        t->Clear();
        t->AddParam("MM_ISSENT", false).SetAsInteger(0);
        t->Select();
        ASSERT_FALSE(t->Eof()) << table;
        EXPECT_EQ(t->FieldByName("MM_SUBJECT").AsString(), kSubject) << table;
        EXPECT_EQ(t->FieldByName("mm_massage").AsString(), kBody) << table;
        EXPECT_EQ(t->FieldByName("MM_ID").AsInteger(), 1);
        EXPECT_EQ(t->FieldByName("MM_USERID").AsString(), "7");
        EXPECT_EQ(t->FieldByName("MM_SENDER").IsNull(), true);
        t->Next();
        EXPECT_TRUE(t->Eof());
    }
    EXPECT_EQ(m->Table("MailMessages")->Query(), m->Table("MailMessages")->Query());

    // The text BLOB form is the memo type, the VARCHAR form the string type.
    TSimpleTable *blobForm = m->Table("MailMessages");
    blobForm->Select();
    EXPECT_EQ(blobForm->FieldByName("MM_MASSAGE").DataType(), TFieldType::ftMemo);
    EXPECT_EQ(blobForm->FieldByName("MM_SUBJECT").DataType(), TFieldType::ftString);
    TSimpleTable *varcharForm = m->Table("MAILMESSAGES_VC");
    varcharForm->Select();
    EXPECT_EQ(varcharForm->FieldByName("MM_MASSAGE").DataType(), TFieldType::ftString);

    // The queue pass's update, with its CR-separated lines, while the select
    // result of the same connection is still open.
    TSimpleTable *queue = m->Table("MailMessages");
    queue->Clear();
    queue->AddParam("MM_ISSENT", false).SetAsInteger(0);
    queue->Select();
    ASSERT_FALSE(queue->Eof());
    TSimpleQuery *update = m->Query("ClearMailMessages");
    update->Clear();
    update->ParamByName("MM_ID").SetAsInteger(queue->FieldByName("MM_ID").AsInteger());
    update->ParamByName("MM_SENDER").SetAsString("поща@dorvik.bg");
    update->ParamByName("MM_RECIVERS").SetAsString("Иван <ivan@example.com>, b@example.com");
    update->Execute("UPDATE MAILMESSAGES\rSET MM_ISSENT = 1, \rMM_SENDER = :MM_SENDER , MM_RECIVERS = :MM_RECIVERS "
                    "\rWHERE MM_ID = :MM_ID",
                    false);
    queue->Next();
    EXPECT_TRUE(queue->Eof());
    update->Release();
    queue->Clear();

    TSimpleTable *sent = m->Table("MailMessages");
    sent->AddParam("MM_ISSENT", false).SetAsInteger(1);
    sent->Select();
    ASSERT_FALSE(sent->Eof());
    EXPECT_EQ(sent->FieldByName("MM_SENDER").AsString(), "поща@dorvik.bg");
    EXPECT_EQ(sent->FieldByName("MM_RECIVERS").AsString(), "Иван <ivan@example.com>, b@example.com");
}

// Integers, small integers and a binary BLOB with every byte value; the BLOB
// is appended to a stream at its position, a null BLOB leaves it alone.
TEST_P(StatementServer, NumbersAndBinaryBlobRoundTrip)
{
    TSimpleQuery *q = m->Query("blob");
    q->ParamByName("bs_userid").SetAsInteger(1);
    q->ParamByName("bs_setting").SetAsSmallInt(18001);
    q->ParamByName("bs_blob").SetAsBlob(AllByteValues());
    q->Execute("insert into blobsettings (bs_userid, bs_setting, bs_blob) values (:bs_userid, :bs_setting, :bs_blob)",
               false);
    q->Clear();
    q->ParamByName("bs_userid").SetAsInteger(2);
    q->ParamByName("bs_setting").SetAsSmallInt(-32768);
    q->ParamByName("bs_blob").SetAsBlob(QByteArray());
    q->ParamByName("bs_blob").Clear(); // a typed null
    q->Execute("insert into blobsettings (bs_userid, bs_setting, bs_blob) values (:bs_userid, :bs_setting, :bs_blob)",
               false);

    TSimpleTable *t = m->Table("blobsettings");
    t->Clear();
    t->AddParam("bs_userid", false).SetAsInteger(1);
    t->AddParam("bs_setting", false).SetAsSmallInt(18001);
    t->Select();
    ASSERT_FALSE(t->Eof());
    EXPECT_EQ(t->FieldByName("bs_setting").DataType(), TFieldType::ftSmallint);
    EXPECT_EQ(t->FieldByName("bs_userid").DataType(), TFieldType::ftInteger);
    EXPECT_EQ(t->FieldByName("bs_blob").DataType(), TFieldType::ftBlob);
    EXPECT_EQ(t->FieldByName("bs_setting").AsInteger(), 18001);

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    stream.write("ab");
    t->SaveFieldToStream("bs_blob", stream);
    EXPECT_EQ(stream.data(), QByteArray("ab") + AllByteValues());
    // An integer field's declared size is 0: nothing is written.
    t->SaveFieldToStream("bs_userid", stream);
    EXPECT_EQ(stream.size(), 258);
    t->Release();

    t = m->Table("blobsettings");
    t->AddParam("BS_USERID", false).SetAsInteger(2);
    t->Select();
    ASSERT_FALSE(t->Eof());
    EXPECT_EQ(t->FieldByName("bs_setting").AsInteger(), -32768);
    EXPECT_TRUE(t->FieldByName("bs_blob").IsNull());
    t->SaveFieldToStream("bs_blob", stream);
    EXPECT_EQ(stream.size(), 258);
    EXPECT_THROW(t->SaveFieldToStream("no_such_field", stream), ESqlError);
    EXPECT_EQ(stream.size(), 258);
}

// A text BLOB saved to a stream gives its text in the system code page.
TEST_P(StatementServer, TextBlobSavedToStreamInWindows1251)
{
    InsertMail("MAILMESSAGES", 3, "s", "Тяло");
    TSimpleTable *t = m->Table("MailMessages");
    t->Select();
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    t->SaveFieldToStream("MM_MASSAGE", stream);
    EXPECT_EQ(stream.data(), QByteArray("\xD2\xFF\xEB\xEE"));
}

// A VARCHAR saved to a stream gives its whole text as UTF-8, zero-padded to
// the field's size in bytes: the declared characters of a VARCHAR(20) can
// take up to 80 bytes, and no character is cut in half.
TEST_P(StatementServer, VarcharSavedToStreamKeepsEveryCharacter)
{
    const std::string letters20 = "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ";
    const std::string mixed = "a" + letters20.substr(2);
    for (const std::string &text : {letters20, mixed, std::string("abc")}) {
        TSimpleQuery *q = m->Query("varchar");
        q->Clear();
        q->ParamByName("T").SetAsString(text);
        q->Execute("select cast(:T as varchar(20)) as V" + FromDual(), true);
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        q->SaveFieldToStream("V", stream);
        const QByteArray written = stream.data();
        EXPECT_EQ(written.size(), 80) << text;
        EXPECT_EQ(written.left(static_cast<qsizetype>(text.size())).toStdString(), text);
        EXPECT_EQ(written.mid(static_cast<qsizetype>(text.size())), QByteArray(80 - static_cast<int>(text.size()), '\0'))
            << text;
        q->Release();
    }
}

// A typed null reaches the server as a null; a key field with a null value
// never compares equal.
TEST_P(StatementServer, TypedNullReachesTheServerAsNull)
{
    TSimpleQuery *q = m->Query("null");
    q->ParamByName("MM_ID").SetAsInteger(5);
    q->ParamByName("MM_ISSENT").SetAsInteger(0);
    q->ParamByName("MM_ISSENT").Clear();
    EXPECT_TRUE(q->ParamByName("MM_ISSENT").IsNull());
    q->Execute("insert into MAILMESSAGES (MM_ID, MM_ISSENT) values (:MM_ID, :MM_ISSENT)", false);
    EXPECT_EQ(CountRows(*m, "MAILMESSAGES", "MM_ISSENT is null"), 1);

    TSimpleTable *t = m->Table("MailMessages");
    TSimpleParam &key = t->AddParam("MM_ISSENT", false);
    key.SetAsInteger(0);
    key.Clear();
    t->Select();
    EXPECT_TRUE(t->Eof());
    EXPECT_TRUE(t->IsEmpty());
}

// A parameter that never got a value has no data type: the statement is
// refused before it runs and nothing is written. A parameter the text does
// not name is ignored.
TEST_P(StatementServer, UntypedParameterRefusedUnknownParameterIgnored)
{
    TSimpleQuery *q = m->Query("untyped");
    q->ParamByName("MM_ID").SetAsInteger(9);
    q->ParamByName("MM_SUBJECT");
    EXPECT_THAT([&] { q->Execute("insert into MAILMESSAGES (MM_ID, MM_SUBJECT) values (:MM_ID, :MM_SUBJECT)", false); },
                ThrowsMessage<ESqlError>("No value for parameter 'MM_SUBJECT'"));
    EXPECT_EQ(CountRows(*m, "MAILMESSAGES"), 0);

    q->Clear();
    q->ParamByName("MM_ID").SetAsInteger(9);
    q->ParamByName("NOT_IN_TEXT").SetAsString("x");
    q->Execute("insert into MAILMESSAGES (MM_ID) values (:MM_ID)", false);
    EXPECT_EQ(CountRows(*m, "MAILMESSAGES", "MM_ID = 9"), 1);
}

// The generated texts are exactly these, reach the server as they are and
// run on both servers.
TEST_P(StatementServer, GeneratedTableStatements)
{
    std::vector<std::string> seen;
    SimpleDebugStatementHook = [&](std::string &text, TSqlParams *) { seen.push_back(text); };

    InsertMail("MAILMESSAGES", 1, "a", "b");
    TSimpleTable *mail = m->Table("MailMessages");
    mail->Select();
    EXPECT_FALSE(mail->IsEmpty());
    mail->AddParam("MM_ISSENT", false).SetAsInteger(0);
    mail->AddParam("mm_issent", false).SetAsInteger(0);
    mail->Select();
    EXPECT_FALSE(mail->Eof());

    RunSql(*m, "insert into blobsettings (bs_userid, bs_setting) values (1, 18001)");
    RunSql(*m, "insert into blobsettings (bs_userid, bs_setting) values (1, 18002)");
    TSimpleTable *settings = m->Table("blobsettings");
    settings->AddParam("bs_userid", false).SetAsInteger(1);
    settings->AddParam("bs_setting", false).SetAsSmallInt(18001);
    settings->Select();
    EXPECT_FALSE(settings->Eof());
    settings->Delete();
    EXPECT_EQ(CountRows(*m, "blobsettings"), 1);
    settings->Clear();
    settings->Delete();
    EXPECT_EQ(CountRows(*m, "blobsettings"), 0);

    const std::vector<std::string> expected = {
        "insert into MAILMESSAGES (MM_ID, MM_ISSENT, MM_SUBJECT, MM_MASSAGE, MM_USERID)\r\n"
        "values (:MM_ID, :MM_ISSENT, :MM_SUBJECT, :MM_MASSAGE, :MM_USERID)\r\n",
        "select * from MailMessages\r\n",
        "select * from MailMessages where ((MM_ISSENT =:MM_ISSENT))\r\n",
    };
    ASSERT_GE(seen.size(), 9u);
    EXPECT_EQ(seen[0], expected[0]);
    EXPECT_EQ(seen[1], expected[1]);
    EXPECT_EQ(seen[2], expected[2]);
    EXPECT_EQ(seen[5], "select * from blobsettings where ((bs_userid =:bs_userid) and (bs_setting =:bs_setting))\r\n");
    EXPECT_EQ(seen[6], "delete from blobsettings where ((bs_userid=:bs_userid) and (bs_setting=:bs_setting))\r\n");
    EXPECT_EQ(seen[8], "delete from blobsettings\r\n");
}

// The text the debug hook returns is what runs; its parameter list is the
// statement's own.
TEST_P(StatementServer, DebugHookTextAndParametersAreUsed)
{
    TSimpleQuery *q = m->Query("hook");
    q->ParamByName("V").SetAsInteger(1);
    SimpleDebugStatementHook = [](std::string &text, TSqlParams *params) {
        text = "select count(*) + CAST(:V AS INTEGER) from MAILMESSAGES";
        ASSERT_NE(params, nullptr);
        params->ParamByName("v").SetAsInteger(41);
    };
    q->Execute("select -1 from MAILMESSAGES", true);
    EXPECT_EQ(q->FieldByIndex(0).AsInteger(), 41);
}

// Bad statements: the layer's own errors before the connection is touched,
// the server's own errors otherwise, and nothing written by a statement that
// failed.
TEST_P(StatementServer, BadInput)
{
    TSimpleQuery *q = m->Query("bad");
    for (const char *text : {"", "   ", "\r\n\t \r\n"}) {
        EXPECT_THAT([&] { q->Execute(text, false); },
                    ThrowsMessage<ESimpleQueryParse>("Няма подадена заявка за изпълнение!!!"));
    }

    EXPECT_THAT([&] { q->FieldByName("MM_ID"); }, ThrowsMessage<ESimpleQueryNoQuery>("Няма активна заявка!!!"));
    EXPECT_TRUE(q->IsEmpty());

    q->Execute("select MM_ID from MAILMESSAGES", true);
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_THAT([&] { q->FieldByName("MM_USERID"); },
                ThrowsMessage<ESimpleQueryNoField>("Не е намерено поле MM_USERID в активната заявка!!!"));
    q->Clear();
    EXPECT_THROW(q->FieldByName("MM_ID"), ESimpleQueryNoQuery);

    // A quoted ':x' is text, not a placeholder.
    q->Execute("select ':x' as A, '::y' as B" + FromDual(), true);
    EXPECT_EQ(q->FieldByName("a").AsString(), ":x");
    EXPECT_EQ(q->FieldByName("B").AsString(), "::y");
    EXPECT_EQ(q->ParseParams("select ':x', \":y\" from t where a = :z -- :c\n/* :d */")->Count(), 1);

    // The server's own error reaches the caller; nothing is written.
    EXPECT_THAT([&] { q->Execute("insert into NO_SUCH_TABLE (A) values (1)", false); },
                ThrowsMessage<ESqlError>(Not(IsEmpty())));
    q->ParamByName("MM_ID").SetAsInteger(1);
    EXPECT_THROW(q->Execute("insert into MAILMESSAGES (MM_ID, NO_SUCH_COLUMN) values (:MM_ID, 1)", false), ESqlError);
    q->Clear();
    q->ParamByName("MM_ID").SetAsString("not a number");
    EXPECT_THROW(q->Execute("insert into MAILMESSAGES (MM_ID) values (:MM_ID)", false), ESqlError);
    EXPECT_EQ(CountRows(*m, "MAILMESSAGES"), 0);
    // A number too large for a SMALLINT is refused, not cut.
    q->Clear();
    q->ParamByName("U").SetAsInteger(1);
    q->ParamByName("S").SetAsInteger(70000);
    EXPECT_THROW(q->Execute("insert into blobsettings (bs_userid, bs_setting) values (:U, :S)", false), ESqlError);
    EXPECT_EQ(CountRows(*m, "blobsettings"), 0);
}

// A text that is no date, time, Boolean or scaled number is refused, on
// Firebird by the framework before the statement runs, on PostgreSQL by the
// server; it never reaches a column as some other value.
TEST_P(StatementServer, TextsThatAreNoValueOfTheColumnTypeAreRefused)
{
    const std::string from = FromDual();
    TSimpleQuery *q = m->Query("typed");
    auto run = [&](const std::string &type, const std::string &value) {
        q->Clear();
        q->ParamByName("V").SetAsString(value);
        q->Execute("select cast(:V as " + type + ") as R" + from, true);
        return q->FieldByName("R").AsString();
    };
    struct Case {
        const char *type, *bad;
    } cases[] = {
        {"date", "not a date"},   {"date", ""},
        {"time", "not a time"},   {"timestamp", "nope"},
        {"boolean", "nope"},      {"numeric(15,2)", "nope"},
        {"numeric(15,2)", ""},
        // Too large for the scaled column: not cut to another number.
        {"numeric(4,2)", "1000"}, {"numeric(4,2)", "-1000"},
        {"numeric(18,2)", "1e20"},
    };
    for (const Case &c : cases) {
        EXPECT_THROW(run(c.type, c.bad), ESqlError) << c.type << " [" << c.bad << "]";
        EXPECT_FALSE(q->Query()->Active()) << c.type << " [" << c.bad << "]";
    }

    EXPECT_EQ(run("date", "2026-12-12"), "2026-12-12");
    EXPECT_EQ(run("boolean", "false"), "false");
    EXPECT_EQ(run("boolean", "true"), "true");
    EXPECT_EQ(std::stod(run("numeric(15,2)", "1.5")), 1.5);
    EXPECT_NEAR(std::stod(run("numeric(4,2)", "99.99")), 99.99, 1e-9);
    EXPECT_EQ(run("timestamp", "2026-12-12T10:30:00").substr(0, 16), "2026-12-12T10:30");

    // Nothing is written by a statement whose value was refused.
    q->Clear();
    q->ParamByName("MM_ID").SetAsInteger(1);
    q->ParamByName("D").SetAsString("not a date");
    EXPECT_THROW(q->Execute("insert into MAILMESSAGES (MM_ID, MM_ISSENT) "
                            "select :MM_ID, 0" + from + " where cast(:D as date) is not null",
                            false),
                 ESqlError);
    EXPECT_EQ(CountRows(*m, "MAILMESSAGES"), 0);
}

// The parameter list says dialect 1, but the Qt driver has no option for it:
// every statement is prepared in dialect 3 (integer division, double quotes
// around identifiers).
TEST(StatementFirebird, StatementsRunInDialect3)
{
    auto m = TestManager(dkFirebird);
    EXPECT_EQ(m->Database()->GetConnection()->Params().Value("SQLDialect"), "1");
    TSimpleQuery *q = m->Query("dialect");
    q->Execute("select 1/2 as D from rdb$database", true);
    EXPECT_EQ(q->FieldByName("D").AsString(), "0");
}

// An empty statement fails before the connection is touched.
TEST_P(StatementServer, EmptyStatementDoesNotConnect)
{
    auto fresh = TestManager(GetParam());
    EXPECT_THROW(fresh->Query("q")->Execute(" \r\n", true), ESimpleQueryParse);
    EXPECT_FALSE(fresh->Database()->GetConnection()->Connected());
}

// "SchemaName" is the search path of the PostgreSQL session.
TEST(StatementPostgres, SchemaNameSetsTheSearchPath)
{
    auto m = TestManager(dkPostgre);
    m->Database()->SetSchemaName("sv");
    TSimpleQuery *q = m->Query("path");
    q->Execute("select set('dvk_probe', 'x') as R, current_setting('search_path') as P", true);
    EXPECT_EQ(q->FieldByName("R").AsString(), "x");
    EXPECT_EQ(q->FieldByName("P").AsString(), "sv");
}

TEST(StatementPostgres, CastIsNotAPlaceholder)
{
    auto m = TestManager(dkPostgre);
    TSimpleQuery *q = m->Query("cast");
    q->ParamByName("v").SetAsString("41");
    q->Execute("select CAST(:v AS integer) + '1'::integer as n", true);
    EXPECT_EQ(q->FieldByName("N").AsInteger(), 42);
    EXPECT_EQ(q->Query()->Params().Count(), 1);
}

// Parameter names in any letter case are one parameter; the first call's
// spelling stays.
TEST_P(StatementServer, ParameterNamesInAnyLetterCase)
{
    TSimpleQuery *q = m->Query("case");
    TSimpleParam &a = q->ParamByName("Mm_Id");
    EXPECT_EQ(&a, &q->ParamByName("MM_ID"));
    EXPECT_EQ(&a, &q->ParamByName("mm_id"));
    EXPECT_EQ(a.Name(), "Mm_Id");
    a.SetAsInteger(3);
    q->Execute("insert into MAILMESSAGES (MM_ID) values (:mm_ID)", false);
    EXPECT_EQ(CountRows(*m, "MAILMESSAGES", "MM_ID = 3"), 1);

    auto parsed = q->ParseParams("select :A, :b, :a, :B2 from t");
    ASSERT_EQ(parsed->Count(), 3);
    EXPECT_EQ((*parsed)[0].Name(), "A");
    EXPECT_EQ((*parsed)[1].Name(), "b");
    EXPECT_EQ((*parsed)[2].Name(), "B2");
    EXPECT_EQ((*parsed)[0].DataType(), TFieldType::ftUnknown);
}

// A placeholder that no list fills keeps the value the same statement gave it
// in an earlier execution.
TEST_P(StatementServer, PlaceholderKeepsItsEarlierValue)
{
    TSimpleQuery *q = m->Query("keep");
    q->ParamByName("A").SetAsInteger(20);
    q->Execute("select CAST(:A AS INTEGER) + 1 as N" + FromDual(), true);
    EXPECT_EQ(q->FieldByName("N").AsInteger(), 21);
    q->Clear();
    q->Execute("select CAST(:A AS INTEGER) + 2 as N" + FromDual(), true);
    EXPECT_EQ(q->FieldByName("N").AsInteger(), 22);
}

TEST_P(StatementServer, NextSequenceValueCountsUp)
{
    const std::string sequence = SmallSequence();
    TSimpleQuery *q = m->Query("seq");
    const std::int32_t first = q->NextSequenceValue(sequence);
    EXPECT_EQ(q->NextSequenceValue(sequence), first + 1);
    EXPECT_FALSE(q->IsEmpty());
}

// A generator value beyond 32 bits is refused, not cut to another number.
TEST_P(StatementServer, NextSequenceValueBeyond32BitsIsRefused)
{
    TSimpleQuery *q = m->Query("seq");
    EXPECT_THAT([&] { q->NextSequenceValue(LargeSequence()); },
                ThrowsMessage<ESimpleQueryDB>(MatchesRegex("Стойността 30000000[0-9]+ на генератора " + LargeSequence()
                                                           + " е извън обхвата на 32-битово цяло число.")));
}

// Session variables are set on the server after every connect; a value with
// a quote goes unchanged and the server's error reaches whoever connected.
TEST_P(StatementServer, SessionVariablesAfterEveryConnect)
{
    auto own = TestManager(GetParam());
    TSimpleDatabase *db = own->Database();
    db->SessionVariables() = {"dvk_user=Иван", "dvk_mode=a=b"};
    const std::string read = SessionVariablesSelect();
    TSimpleQuery *q = own->Query("session");
    q->Execute(read, true);
    EXPECT_EQ(q->FieldByName("U").AsString(), "Иван");
    EXPECT_EQ(q->FieldByName("M").AsString(), "a=b");

    // TestConnection closes; the next statement connects again and sets them.
    q->Close();
    EXPECT_TRUE(db->TestConnection());
    EXPECT_FALSE(db->GetConnection()->Connected());
    db->SessionVariables() = {"dvk_user=Петър"};
    q->Execute(read, true);
    EXPECT_EQ(q->FieldByName("U").AsString(), "Петър");

    db->SetSessionVariable("dvk_user", "Мария");
    q->Execute(read, true);
    EXPECT_EQ(q->FieldByName("U").AsString(), "Мария");

    q->Close();
    db->SessionVariables() = {"dvk_user=O'Brien"};
    EXPECT_FALSE(db->TestConnection());
    EXPECT_FALSE(db->LastError().empty());
    EXPECT_TRUE(db->GetConnection()->Connected()) << "a failing session variable leaves the connection open";
    db->GetConnection()->Close();
    EXPECT_THROW(q->Execute(read, true), ESqlError);
}

// TestConnection against a port where nothing listens: false, the driver's
// message, the connection closed; a statement raises the driver's error.
TEST_P(StatementServer, UnreachableServer)
{
    auto dead = TSimpleManager::Create(GetParam());
    UseTestServer(*dead->Database());
    dead->Database()->SetPort(1);
    EXPECT_FALSE(dead->Database()->TestConnection());
    EXPECT_FALSE(dead->Database()->LastError().empty());
    EXPECT_FALSE(dead->Database()->GetConnection()->Connected());
    EXPECT_THAT([&] { dead->Table("MailMessages")->Select(); }, ThrowsMessage<ESqlError>(Not(IsEmpty())));

    // A reachable server: true, and the connection is closed afterwards,
    // also when it was open before.
    m->Query("open")->Execute("select count(*) from MAILMESSAGES", true);
    EXPECT_TRUE(m->Database()->GetConnection()->Connected());
    EXPECT_TRUE(m->Database()->TestConnection());
    EXPECT_FALSE(m->Database()->GetConnection()->Connected());
    EXPECT_TRUE(m->Query("open")->IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, StatementServer, ::testing::Values(dkFirebird, dkPostgre),
                         [](const auto &info) { return KindName(info.param); });

TEST(StatementOracle, ConnectFailsWithTheFrameworksErrorAfterBuildingItsParameters)
{
    TSimpleDatabase db(dkOracle);
    db.SetDatabasePath("127.0.0.1:1521/orcl");
    db.SetUserName("scott");
    db.SetPassword("tiger");
    EXPECT_FALSE(db.TestConnection());
    EXPECT_NE(db.LastError().find("Driver not loaded"), std::string::npos) << db.LastError();
    EXPECT_EQ(db.GetConnection()->Params().Lines(),
              (std::vector<std::string>{"DataBase=127.0.0.1:1521/orcl", "User_Name=scott", "Password=tiger"}));
}

TEST(StatementCreation, WithoutADatabaseFails)
{
    TSimpleQueryList list;
    EXPECT_THAT([&] { list.Create(nullptr); }, ThrowsMessage<ESimpleQueryDB>("Базата данни не е инициализирана."));
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
