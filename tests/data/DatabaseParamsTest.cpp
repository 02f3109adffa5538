// The connection parameters a database writes for each kind, its driver
// selection, its kinds and construction errors; no server is needed.
#include "DBInit.h"
#include "ModalDriver.h"
#include "SimpleTrayIcon.h"
#include "SimpleDatabase.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ::testing::ThrowsMessage;

// One step of a parameterized case: the steps of a case run in order on the same database, so each
// expected list also carries the lines left by the steps before it.
struct ParamStep {
    // Label streamed after the failing expectation, so a failure names the step that broke.
    const char *what;
    // Changes the database under test; a step may call several setters, as the "user and password"
    // step does.
    std::function<void(TSimpleDatabase &)> apply;
    // The whole list in order: the vectors are compared with ==, so a line in the wrong place or
    // an extra line fails the step as surely as a wrong value.
    Lines expected;
};

// One database kind with the list read right after construction and the steps that follow it.
struct ParamCase {
    TSimpleDatabaseKind kind;
    Lines afterConstruction;
    std::vector<ParamStep> steps;
};

// googletest finds this printer by argument-dependent lookup and uses it in failure output; the
// kind is printed as an integer.
void PrintTo(const ParamCase &c, std::ostream *os)
{
    *os << "kind " << int(c.kind);
}

// Empty fixture; TEST_P and INSTANTIATE_TEST_SUITE_P need a TestWithParam type to hang the cases
// on.
class DatabaseParams : public ::testing::TestWithParam<ParamCase>
{
};

TEST_P(DatabaseParams, ListAfterConstructionAndEverySetter)
{
    const ParamCase &c = GetParam();
    // A new database per case, so no setting made under one kind reaches another.
    TSimpleDatabase db(c.kind);
    // Read through GetConnection, so this is the refreshed list; for dkFirebird it shows
    // SQLDialect=1, not the 3 seen in WrittenByConstruction.
    EXPECT_EQ(db.GetConnection()->Params().Lines(), Lines(c.afterConstruction)) << "construction";
    // Steps are never reset between each other; their effects build up in the order listed.
    for (const ParamStep &step : c.steps) {
        step.apply(db);
        // Each step is checked through GetConnection again, so what is compared is the list as
        // rebuilt from the fields after the setter ran.
        EXPECT_EQ(db.GetConnection()->Params().Lines(), step.expected) << step.what;
    }
}

// Construction writes its own list: kind 1 with dialect "3", kind 2 with
// "UseUnicode"; GetConnection would refresh it first.
TEST(DatabaseParamsConstruction, WrittenByConstruction)
{
    // A kind and the exact list its constructor writes, before any refresh.
    struct Case {
        TSimpleDatabaseKind kind;
        Lines lines;
    } cases[] = {
        {dkFirebird, {"Database=/3050:", "ServerCharSet=win1251", "SQLDialect=3"}},
        {dkPostgre, {"SchemaName=public", "DriverName=DevartPostgreSQL", "Server Port=5432", "UseUnicode=False"}},
        {dkOracle, {}},
    };
    for (const Case &c : cases) {
        TSimpleDatabase db(c.kind);
        // Connection() leaves the list untouched, which is how the constructor's own dialect "3"
        // stays visible; dkOracle writes no lines at all.
        EXPECT_EQ(db.Connection().Params().Lines(), c.lines) << int(c.kind);
    }
}

// List after the dkFirebird "user" step: User_Name is appended after the three construction lines.
const Lines kFbAfterUser = {"Database=/3050:", "ServerCharSet=win1251", "SQLDialect=1", "User_Name=syscreat"};

// For dkFirebird the Database line is host, "/", port, ":", path, so host "srv", port -7 and path
// D:\db\main.fdb give "srv/-7:D:\db\main.fdb", and an empty host leaves a leading "/". Ports are
// written unchecked, negatives included. An empty password removes its line instead of writing
// "Password=". Under dkPostgre a newly set key is appended at the end, while a changed one, such
// as Server Port, is rewritten in place.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, DatabaseParams,
    ::testing::Values(
        ParamCase{dkFirebird,
                  // GetConnection refreshes: the dialect becomes the field's 1.
                  {"Database=/3050:", "ServerCharSet=win1251", "SQLDialect=1"},
                  {
                      {"user", [](TSimpleDatabase &d) { d.SetUserName("syscreat"); }, kFbAfterUser},
                      {"password",
                       [](TSimpleDatabase &d) { d.SetPassword("GaLlEoN"); },
                       {"Database=/3050:", "ServerCharSet=win1251", "SQLDialect=1", "User_Name=syscreat",
                        "Password=GaLlEoN"}},
                      {"path (empty host)",
                       [](TSimpleDatabase &d) { d.SetDatabasePath("D:\\db\\main.fdb"); },
                       {"Database=/3050:D:\\db\\main.fdb", "ServerCharSet=win1251", "SQLDialect=1",
                        "User_Name=syscreat", "Password=GaLlEoN"}},
                      {"host",
                       [](TSimpleDatabase &d) { d.SetHostName("srv"); },
                       {"Database=srv/3050:D:\\db\\main.fdb", "ServerCharSet=win1251", "SQLDialect=1",
                        "User_Name=syscreat", "Password=GaLlEoN"}},
                      {"negative port",
                       [](TSimpleDatabase &d) { d.SetPort(-7); },
                       {"Database=srv/-7:D:\\db\\main.fdb", "ServerCharSet=win1251", "SQLDialect=1",
                        "User_Name=syscreat", "Password=GaLlEoN"}},
                      {"empty password removes its line",
                       [](TSimpleDatabase &d) { d.SetPassword(""); },
                       {"Database=srv/-7:D:\\db\\main.fdb", "ServerCharSet=win1251", "SQLDialect=1",
                        "User_Name=syscreat"}},
                  }},
        ParamCase{dkPostgre,
                  {"SchemaName=public", "DriverName=DevartPostgreSQL", "Server Port=5432", "UseUnicode=False"},
                  {
                      {"host",
                       [](TSimpleDatabase &d) { d.SetHostName("127.0.0.1"); },
                       {"SchemaName=public", "DriverName=DevartPostgreSQL", "Server Port=5432", "UseUnicode=False",
                        "HostName=127.0.0.1"}},
                      {"database",
                       [](TSimpleDatabase &d) { d.SetDatabasePath("dvk"); },
                       {"SchemaName=public", "DriverName=DevartPostgreSQL", "Server Port=5432", "UseUnicode=False",
                        "HostName=127.0.0.1", "DataBase=dvk"}},
                      {"user and password",
                       [](TSimpleDatabase &d) {
                           // Two setters in one step: User_Name lands before Password, in the
                           // order of the calls.
                           d.SetUserName("u");
                           d.SetPassword("p");
                       },
                       {"SchemaName=public", "DriverName=DevartPostgreSQL", "Server Port=5432", "UseUnicode=False",
                        "HostName=127.0.0.1", "DataBase=dvk", "User_Name=u", "Password=p"}},
                      {"negative port",
                       [](TSimpleDatabase &d) { d.SetPort(-1); },
                       {"SchemaName=public", "DriverName=DevartPostgreSQL", "Server Port=-1", "UseUnicode=False",
                        "HostName=127.0.0.1", "DataBase=dvk", "User_Name=u", "Password=p"}},
                      {"character set written when present",
                       [](TSimpleDatabase &d) {
                           // dkPostgre starts with an empty character set and writes no
                           // ServerCharSet line; once it is non-empty the line appears at the end
                           // of the list.
                           d.SetServerCharSet("UTF8");
                           // The refresh keeps every existing line where it was; only the new
                           // ServerCharSet line is added after them.
                           d.RefreshParams();
                       },
                       {"SchemaName=public", "DriverName=DevartPostgreSQL", "Server Port=-1", "UseUnicode=False",
                        "HostName=127.0.0.1", "DataBase=dvk", "User_Name=u", "Password=p", "ServerCharSet=UTF8"}},
                      {"empty password removes its line",
                       [](TSimpleDatabase &d) { d.SetPassword(""); },
                       {"SchemaName=public", "DriverName=DevartPostgreSQL", "Server Port=-1", "UseUnicode=False",
                        "HostName=127.0.0.1", "DataBase=dvk", "User_Name=u", "ServerCharSet=UTF8"}},
                  }},
        ParamCase{dkOracle,
                  {},
                  {
                      {"database", [](TSimpleDatabase &d) { d.SetDatabasePath("orcl"); }, {"DataBase=orcl"}},
                      {"user", [](TSimpleDatabase &d) { d.SetUserName("scott"); }, {"DataBase=orcl", "User_Name=scott"}},
                      {"password",
                       [](TSimpleDatabase &d) { d.SetPassword("tiger"); },
                       {"DataBase=orcl", "User_Name=scott", "Password=tiger"}},
                      {"host and port are not written",
                       [](TSimpleDatabase &d) {
                           // dkOracle writes neither host nor port, so the list stays the same
                           // even with the port -5.
                           d.SetHostName("srv");
                           d.SetPort(-5);
                       },
                       {"DataBase=orcl", "User_Name=scott", "Password=tiger"}},
                  }}));

// Each kind selects its own four driver strings. Taking the connection neither opens it nor turns
// on the login prompt.
TEST(DatabaseDrivers, EachKindSelectsItsDriverStrings)
{
    struct Case {
        TSimpleDatabaseKind kind;
        const char *driver, *entry, *library, *client;
    } cases[] = {
        {dkFirebird, "Interbase", "getSQLDriverINTERBASE", "libqsqlibase.so", "libfbclient.so.2"},
        {dkPostgre, "DevartPostgreSQL", "getSQLDriverPostgreSQL", "libqsqlpsql.so", "libpq.so.5"},
        {dkOracle, "Oracle", "getSQLDriverORACLE", "libqsqloci.so", "libclntsh.so"},
    };
    for (const Case &c : cases) {
        TSimpleDatabase db(c.kind);
        // GetConnection gives the connection without connecting; Connected() below stays false.
        TSqlConnection *con = db.GetConnection();
        EXPECT_EQ(con->DriverName(), c.driver);
        EXPECT_EQ(con->GetDriverFunc(), c.entry);
        EXPECT_EQ(con->LibraryName(), c.library);
        EXPECT_EQ(con->VendorLib(), c.client);
        EXPECT_FALSE(con->LoginPrompt());
        EXPECT_FALSE(con->Connected());
    }
}

// Changing the driver name on a closed connection resets the other three driver strings to empty
// and empties the parameter list.
TEST(DatabaseDrivers, SettingTheDriverNameWhileClosedClearsTheRest)
{
    // A standalone connection, built with no database around it.
    TSqlConnection con;
    con.SetDriverName("Interbase");
    con.SetGetDriverFunc("f");
    con.SetLibraryName("l");
    con.SetVendorLib("v");
    // A parameter line added only to show that the next SetDriverName clears it: Count() is 0
    // afterwards.
    con.Params().SetValue("Database", "x");
    con.SetDriverName("Oracle");
    EXPECT_EQ(con.DriverName(), "Oracle");
    EXPECT_EQ(con.GetDriverFunc(), "");
    EXPECT_EQ(con.LibraryName(), "");
    EXPECT_EQ(con.VendorLib(), "");
    EXPECT_EQ(con.Params().Count(), 0);
}

// The word must be one of the three kind words in full, in any letter case. No surrounding space
// is trimmed (" Firebird"), and longer or other spellings ("PostgreSQL", "Postgres") and the empty
// word give dkUnknown.
TEST(DatabaseKinds, KindWords)
{
    struct Case {
        const char *word;
        TSimpleDatabaseKind kind;
    } cases[] = {
        {"Firebird", dkFirebird}, {"FIREBIRD", dkFirebird}, {"firebird", dkFirebird}, {"Postgre", dkPostgre},
        {"postgre", dkPostgre},   {"ORACLE", dkOracle},     {"PostgreSQL", dkUnknown}, {"Postgres", dkUnknown},
        {"", dkUnknown},          {" Firebird", dkUnknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DatabaseKindFromName(c.word), c.kind) << c.word;
}

// Any word that maps to dkUnknown, and any kind outside the known ones, makes construction throw
// ESimpleDatabase.
TEST(DatabaseKinds, InvalidKindFailsConstruction)
{
    for (const char *word : {"Postgres", "PostgreSQL", ""}) {
        // The braces pick the std::string constructor, which converts the word to a kind and
        // throws with exactly this message.
        EXPECT_THAT([&] { TSimpleDatabase db{std::string(word)}; },
                    ThrowsMessage<ESimpleDatabase>("Грешен тип за база данни!!!"))
            << word;
    }
    EXPECT_THROW(TSimpleDatabase{dkUnknown}, ESimpleDatabase);
    // An integer cast to the kind type is rejected by the constructor just like dkUnknown.
    EXPECT_THROW(TSimpleDatabase{static_cast<TSimpleDatabaseKind>(4)}, ESimpleDatabase);
    // The manager factory passes the word on and throws the same exception, so no manager is
    // returned.
    EXPECT_THROW(TSimpleManager::Create(std::string("Postgres")), ESimpleDatabase);
}

// Defaults come from the kind: dkFirebird 3050, dkPostgre 5432, dkOracle 0.
TEST(DatabaseKinds, DefaultsPerKind)
{
    TSimpleDatabase fb(dkFirebird), pg(dkPostgre), ora(dkOracle);
    EXPECT_EQ(fb.Port(), 3050);
    EXPECT_EQ(fb.ServerCharSet(), "win1251");
    EXPECT_EQ(fb.SchemaName(), "");
    EXPECT_EQ(pg.Port(), 5432);
    EXPECT_EQ(pg.ServerCharSet(), "");
    EXPECT_EQ(pg.SchemaName(), "public");
    EXPECT_EQ(ora.Port(), 0);
    // The field says dialect 1 even though construction wrote SQLDialect=3 into the list; the two
    // agree only after GetConnection refreshes the list.
    EXPECT_EQ(fb.SQLDialect(), 1);
    // No tray icon exists until SetDebug(true).
    EXPECT_FALSE(fb.HasTrayIcon());
}

// Assign takes the source's kind and all the settings checked below, including its empty character
// set, which replaces the dkFirebird target's win1251.
TEST(DatabaseAssign, CopiesSettingsNotLastErrorAndFollowsTheKind)
{
    TSimpleDatabase source(dkPostgre);
    // SessionVariables() returns a reference, so assigning to it replaces the source's list.
    source.SessionVariables() = {"a=1", "b=2"};
    source.SetUserName("u");
    source.SetPassword("p");
    source.SetDatabasePath("dvk");
    source.SetHostName("h");
    source.SetPort(6000);
    source.SetSchemaName("sv");
    // The dialect is kept and copied even under dkPostgre, whose list has no dialect line.
    source.SetSQLDialect(3);

    TSimpleDatabase target(dkFirebird);
    target.Assign(source);
    EXPECT_EQ(target.GetKind(), dkPostgre);
    EXPECT_EQ(target.SessionVariables(), (Lines{"a=1", "b=2"}));
    EXPECT_EQ(target.UserName(), "u");
    EXPECT_EQ(target.Password(), "p");
    EXPECT_EQ(target.DatabasePath(), "dvk");
    EXPECT_EQ(target.HostName(), "h");
    EXPECT_EQ(target.Port(), 6000);
    EXPECT_EQ(target.SchemaName(), "sv");
    EXPECT_EQ(target.ServerCharSet(), "");
    EXPECT_EQ(target.SQLDialect(), 3);
    EXPECT_EQ(target.LastError(), "");
    TSqlConnection *con = target.GetConnection();
    EXPECT_EQ(con->DriverName(), "DevartPostgreSQL");
    // After Assign the whole list is rewritten for the new kind in this order, which differs from
    // the order a freshly built dkPostgre database shows.
    EXPECT_EQ(con->Params().Lines(), (Lines{"HostName=h", "DataBase=dvk", "SchemaName=sv", "DriverName=DevartPostgreSQL",
                                            "User_Name=u", "Password=p", "Server Port=6000", "UseUnicode=False"}));
}

// Without a notification area (the offscreen platform has none) every icon
// says "Failed creating tray icon!!!" and debugging stays on.
TEST(DatabaseDebug, SetDebugSwitchesTheProcessWideFlag)
{
    // Each BoxSeen records the text of one message box the driver answers.
    ModalDriver::BoxSeen first, second;
    // The two steps answer two boxes in order; StepsLeft() being 0 later proves that exactly two
    // boxes appeared.
    ModalDriver driver({ModalDriver::ReadBoxAndOk(first), ModalDriver::ReadBoxAndOk(second)});
    TSimpleDatabase a(dkFirebird), b(dkFirebird);
    a.SetDebug(true);
    a.SetDebug(true); // one icon, one box
    // The flag is one global for the process, not a member of the database.
    EXPECT_TRUE(SimpleDebugEnabled);
    EXPECT_TRUE(a.HasTrayIcon());
    // With no notification area the icon exists but is not registered.
    EXPECT_FALSE(a.TrayIcon()->Registered());
    // Assign gives b its own icon, and building it brings up the second box.
    b.Assign(a);
    EXPECT_TRUE(b.HasTrayIcon());
    EXPECT_EQ(first.text, QStringLiteral("Failed creating tray icon!!!"));
    EXPECT_EQ(second.text, QStringLiteral("Failed creating tray icon!!!"));
    EXPECT_EQ(driver.StepsLeft(), 0u);
    EXPECT_TRUE(driver.Unexpected().isEmpty()) << driver.Unexpected().join(",").toStdString();
    // Turning debugging off clears the global flag and removes a's icon; b keeps its own.
    a.SetDebug(false);
    EXPECT_FALSE(SimpleDebugEnabled);
    EXPECT_FALSE(a.HasTrayIcon());
    b.SetDebug(false);
    b.SetDebug(false); // without an icon: nothing more
}

// Construction does not connect, so writing a session variable fails with this exact message.
TEST(DatabaseSession, WithoutAnOpenConnectionFails)
{
    TSimpleDatabase db(dkFirebird);
    EXPECT_THAT([&] { db.SetSessionVariable("a", "b"); },
                ThrowsMessage<ESimpleDatabase>("Грешка при запис на сесина променлива\r\nНяма връзка с базата данни"));
}

// Surrounding spaces, tabs and line breaks are trimmed and letter case is ignored, but the rest
// must be exactly the word. A prefix ("-", "/"), a suffix, an inner space, an empty argument and
// blanks are all rejected.
TEST(DebugWord, OnlyTheWordDebugCounts)
{
    struct Case {
        const char *argument;
        bool debug;
    } cases[] = {
        {"DEBUG", true},  {"debug", true},    {"DeBuG", true},   {" DEBUG ", true}, {"\tdebug\r\n", true},
        {"-DEBUG", false}, {"/debug", false}, {"DEBUGX", false}, {"DE BUG", false}, {"", false},
        {"   ", false},   {"/usr/bin/DvkPlxMail", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsDebugArgument(c.argument), c.debug) << "[" << c.argument << "]";
}

} // namespace
