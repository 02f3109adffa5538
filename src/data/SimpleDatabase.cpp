/*
 * Holds one database connection of kind Firebird, PostgreSQL or Oracle together with its login
 * settings, and rewrites the connection's driver parameters from those settings whenever a setter,
 * GetConnection or TestConnection runs. The constructor checks the kind, sets per-kind defaults,
 * picks the driver row and hooks ApplySessionVariables to every connect, so the stored Name=Value
 * lines reach the server each time the connection opens. SetDebug flips the process-wide
 * SimpleDebugEnabled switch and owns a tray icon whose menu flips it too. Assign copies settings
 * between two objects and rebuilds the driver only when the kind differs.
 */
#include "SimpleDatabase.h"

#include "AsciiText.h"
#include "SimpleTrayIcon.h"

#include <QAction>
#include <QMenu>

#include <string_view>

bool SimpleDebugEnabled = false;


namespace {

const char *const kBadKind = "Грешен тип за база данни!!!";
const char *const kNoConnection = "Грешка при запис на сесина променлива\r\nНяма връзка с базата данни";
const char *const kBadKindSession = "Грешка при запис на сесина променлива\r\nГрешен тип база данни!!!";

// The driver of each kind: driver name, entry point, the Qt driver plugin
// and the native client library that the plugin loads.
struct TDriverRow {
    const char *driverName;
    const char *entryPoint;
    const char *driverLibrary;
    const char *clientLibrary;
};

// Indexed by TSimpleDatabaseKind, so the rows must keep the enum's order; the empty first row
// stands for dkUnknown, which CheckedKind keeps out of every constructed object.
const TDriverRow kDrivers[] = {
    {"", "", "", ""},
    {"Interbase", "getSQLDriverINTERBASE", "libqsqlibase.so", "libfbclient.so.2"},
    {"DevartPostgreSQL", "getSQLDriverPostgreSQL", "libqsqlpsql.so", "libpq.so.5"},
    {"Oracle", "getSQLDriverORACLE", "libqsqloci.so", "libclntsh.so"},
};

TSimpleDatabaseKind CheckedKind(TSimpleDatabaseKind kind)
{
    // dkUnknown, and any value cast from outside the enum, is refused.
    if (kind != dkFirebird && kind != dkPostgre && kind != dkOracle)
        throw ESimpleDatabase(kBadKind);
    return kind;
}

} // namespace

TSimpleDatabaseKind DatabaseKindFromName(const std::string &word)
{
    if (SameNameAscii(word, "Firebird"))
        return dkFirebird;
    if (SameNameAscii(word, "Postgre"))
        return dkPostgre;
    if (SameNameAscii(word, "Oracle"))
        return dkOracle;
    return dkUnknown;
}

TSimpleDatabase::TSimpleDatabase(const std::string &kindWord) : TSimpleDatabase(DatabaseKindFromName(kindWord))
{
}

// The kind is checked in the initializer, so an invalid kind throws before any connection object
// is made.
TSimpleDatabase::TSimpleDatabase(TSimpleDatabaseKind kind) : m_kind(CheckedKind(kind))
{
    if (kind == dkFirebird) {
        m_port = 3050;
        m_serverCharSet = "win1251";
    } else if (kind == dkPostgre) {
        m_port = 5432;
        m_schemaName = "public";
    }
    m_connection = std::make_unique<TSqlConnection>();
    m_connection->SetLoginPrompt(false);
    m_connection->Params().Clear();
    // The callback captures this; it stays valid because the connection is owned here and
    // destroyed with this object.
    m_connection->SetAfterConnect([this] { ApplySessionVariables(); });
    WriteParams(true);
}

TSimpleDatabase::~TSimpleDatabase()
{
    // The icon goes before its menu because the icon holds a plain pointer to the menu as its
    // popup.
    m_trayIcon.reset();
    m_trayMenu.reset();
    m_connection.reset();
}

void TSimpleDatabase::WriteParams(bool construction)
{
    TSqlConnection &c = *m_connection;
    // Driver identity is written only at construction or on a kind change in Assign; ordinary
    // refreshes rewrite only the parameter list.
    if (construction) {
        const TDriverRow &row = kDrivers[m_kind];
        c.SetDriverName(row.driverName);
        c.SetGetDriverFunc(row.entryPoint);
        c.SetLibraryName(row.driverLibrary);
        c.SetVendorLib(row.clientLibrary);
    }
    TSqlNameValueList &p = c.Params();
    switch (m_kind) {
    case dkFirebird:
        // Firebird takes host, port and path in one string, e.g. host db1, port 3050 and path
        // /data/a.fdb give db1/3050:/data/a.fdb.
        p.SetValue("Database", m_hostName + "/" + std::to_string(m_port) + ":" + m_databasePath);
        p.SetValue("User_Name", m_userName);
        p.SetValue("Password", m_password);
        p.SetValue("ServerCharSet", m_serverCharSet);
        p.SetValue("SQLDialect", construction ? "3" : std::to_string(m_sqlDialect));
        break;
    case dkPostgre:
        p.SetValue("HostName", m_hostName);
        p.SetValue("DataBase", m_databasePath);
        p.SetValue("SchemaName", m_schemaName);
        p.SetValue("DriverName", "DevartPostgreSQL");
        p.SetValue("User_Name", m_userName);
        p.SetValue("Password", m_password);
        p.SetValue("Server Port", std::to_string(m_port));
        // At construction PostgreSQL gets UseUnicode False; later refreshes write ServerCharSet
        // instead and leave UseUnicode as it was.
        if (construction)
            p.SetValue("UseUnicode", "False");
        else
            p.SetValue("ServerCharSet", m_serverCharSet);
        break;
    case dkOracle:
        p.SetValue("DataBase", m_databasePath);
        p.SetValue("User_Name", m_userName);
        p.SetValue("Password", m_password);
        break;
    case dkUnknown:
        break;
    }
}

void TSimpleDatabase::SetUserName(const std::string &name)
{
    m_userName = name;
    RefreshParams();
}

void TSimpleDatabase::SetPassword(const std::string &password)
{
    m_password = password;
    RefreshParams();
}

void TSimpleDatabase::SetDatabasePath(const std::string &path)
{
    m_databasePath = path;
    RefreshParams();
}

void TSimpleDatabase::SetHostName(const std::string &host)
{
    m_hostName = host;
    RefreshParams();
}

void TSimpleDatabase::SetPort(std::int32_t port)
{
    m_port = port;
    RefreshParams();
}

void TSimpleDatabase::RefreshParams()
{
    WriteParams(false);
}

TSqlConnection *TSimpleDatabase::GetConnection()
{
    RefreshParams();
    return m_connection.get();
}

bool TSimpleDatabase::TestConnection()
{
    // An open connection is closed first, so after the test the connection is closed whatever its
    // state was before.
    if (m_connection->Connected())
        m_connection->Close();
    try {
        RefreshParams();
        m_connection->Open();
        m_connection->Close();
        return true;
    } catch (const Exception &e) {
        m_lastError = e.Message();
        return false;
    }
}

void TSimpleDatabase::SetSessionVariable(const std::string &name, const std::string &value)
{
    // Getting the connection also rewrites its parameters from the current settings.
    TSqlConnection *connection = GetConnection();
    if (!connection || !connection->Connected())
        throw ESimpleDatabase(kNoConnection);
    std::string sql;
    switch (m_kind) {
    case dkFirebird:
        sql = FormatText("select rdb$set_context('USER_SESSION', '%s', '%s') from rdb$database", name.c_str(),
                         value.c_str());
        break;
    case dkPostgre:
        sql = FormatText("select sv.set('%s', '%s')", name.c_str(), value.c_str());
        break;
    case dkOracle:
        sql = "begin \r\nDBMS_SESSION.SET_CONTEXT('CLIENTCONTEXT', '" + name + "', '" + value + "'); \r\n" + "end; ";
        break;
    default:
        throw ESimpleDatabase(kBadKindSession);
    }
    connection->ExecuteDirect(sql);
}

void TSimpleDatabase::ApplySessionVariables()
{
    // A copy: a session statement must not see the list change under it.
    const std::vector<std::string> lines = m_sessionVariables;
    for (const std::string &line : lines) {
        // Split at the first '=' only: 'a=b=c' sets a to 'b=c', and a line without '=' is taken
        // whole as the name with an empty value.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            SetSessionVariable(line, std::string());
        else
            SetSessionVariable(line.substr(0, eq), line.substr(eq + 1));
    }
}

void TSimpleDatabase::SetDebug(bool on)
{
    SimpleDebugEnabled = on;
    if (!on) {
        // The icon goes first (it leaves the notification area), then its menu.
        m_trayIcon.reset();
        m_trayMenu.reset();
        return;
    }
    // Already shown: switching on again only sets the global flag, so the icon and menu are made
    // once.
    if (m_trayIcon)
        return;
    // The menu items change only the switch: the icon stays, so debugging
    // can be switched on again.
    m_trayMenu = std::make_unique<QMenu>();
    QObject::connect(m_trayMenu->addAction(QStringLiteral("Enable Debug")), &QAction::triggered,
                     [] { SimpleDebugEnabled = true; });
    QObject::connect(m_trayMenu->addAction(QStringLiteral("Disable Debug")), &QAction::triggered,
                     [] { SimpleDebugEnabled = false; });
    m_trayIcon = std::make_unique<TSimpleTrayIcon>();
    // The icon gets the menu as a plain pointer; ownership stays with m_trayMenu.
    m_trayIcon->PopupMenu = m_trayMenu.get();
}

void TSimpleDatabase::Assign(const TSimpleDatabase &source)
{
    if (&source == this)
        return;
    m_sessionVariables = source.m_sessionVariables;
    const bool kindChanged = m_kind != source.m_kind;
    m_kind = source.m_kind;
    m_serverCharSet = source.m_serverCharSet;
    m_databasePath = source.m_databasePath;
    m_userName = source.m_userName;
    m_password = source.m_password;
    m_port = source.m_port;
    m_hostName = source.m_hostName;
    m_schemaName = source.m_schemaName;
    m_sqlDialect = source.m_sqlDialect;
    // With the same kind nothing is written here: the copied settings reach the parameter list at
    // the next RefreshParams, GetConnection or TestConnection.
    if (kindChanged) {
        // The driver follows the copied kind; a connection of the old kind
        // is closed first so that the driver can change.
        m_connection->Close();
        WriteParams(true);
    }
    // Debug state follows the source's tray icon; this also sets the process-wide
    // SimpleDebugEnabled, so it affects every database object.
    SetDebug(source.HasTrayIcon());
}
