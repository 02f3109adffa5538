// TSimpleDatabase: the layer's connection to one database server of one of
// three kinds, its login settings and the driver parameters built from them.
#pragma once

#include "SimpleExceptions.h"
#include "SqlConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class TSimpleTrayIcon;

enum TSimpleDatabaseKind : std::uint8_t {
    dkUnknown = 0,
    dkFirebird = 1,
    dkPostgre = 2,
    dkOracle = 3,
};

// "Firebird", "Postgre" or "Oracle" in any letter case; any other word gives
// dkUnknown.
TSimpleDatabaseKind DatabaseKindFromName(const std::string &word);

// Statement debugging switch, one for the whole process; off at start.
extern bool SimpleDebugEnabled;

class TSimpleDatabase
{
public:
    // Fails with ESimpleDatabase "Грешен тип за база данни!!!" for a word or
    // kind that is none of the three.
    explicit TSimpleDatabase(const std::string &kindWord);
    explicit TSimpleDatabase(TSimpleDatabaseKind kind);
    virtual ~TSimpleDatabase();
    TSimpleDatabase(const TSimpleDatabase &) = delete;
    TSimpleDatabase &operator=(const TSimpleDatabase &) = delete;

    // Each setter stores its value, then RefreshParams.
    void SetUserName(const std::string &name);
    void SetPassword(const std::string &password);
    void SetDatabasePath(const std::string &path);
    void SetHostName(const std::string &host);
    void SetPort(std::int32_t port);

    // Writes the settings into the connection's parameter list.
    void RefreshParams();
    // RefreshParams, then the connection.
    TSqlConnection *GetConnection();
    // The connection as it stands, without refreshing its parameters.
    const TSqlConnection &Connection() const { return *m_connection; }
    TSimpleDatabaseKind GetKind() const { return m_kind; }

    // Opens and closes the connection once; false with LastError() set when
    // it cannot be opened.
    bool TestConnection();
    // Sets one session variable on the server; the connection must be open.
    void SetSessionVariable(const std::string &name, const std::string &value);
    // SetSessionVariable for each Name=Value line of SessionVariables(); runs
    // after every connect.
    void ApplySessionVariables();

    // Switches statement debugging on or off. On, it also shows the tray icon
    // with its menu (once); off, it removes them.
    void SetDebug(bool on);
    // Settings of another database object (not LastError).
    virtual void Assign(const TSimpleDatabase &source);

    // Session variables as Name=Value lines, set on the server after every
    // connect.
    std::vector<std::string> &SessionVariables() { return m_sessionVariables; }
    const std::string &LastError() const { return m_lastError; }
    const std::string &ServerCharSet() const { return m_serverCharSet; }
    void SetServerCharSet(const std::string &charSet) { m_serverCharSet = charSet; }
    const std::string &SchemaName() const { return m_schemaName; }
    void SetSchemaName(const std::string &schema) { m_schemaName = schema; }
    const std::string &DatabasePath() const { return m_databasePath; }
    const std::string &UserName() const { return m_userName; }
    const std::string &Password() const { return m_password; }
    const std::string &HostName() const { return m_hostName; }
    std::int32_t Port() const { return m_port; }
    std::int32_t SQLDialect() const { return m_sqlDialect; }
    void SetSQLDialect(std::int32_t dialect) { m_sqlDialect = dialect; }
    // True while the tray objects of debugging exist.
    bool HasTrayIcon() const { return m_trayIcon != nullptr; }
    // The tray icon and its menu ("Enable Debug", "Disable Debug"), owned
    // while debugging is on; none otherwise.
    TSimpleTrayIcon *TrayIcon() const { return m_trayIcon.get(); }
    QMenu *TrayMenu() const { return m_trayMenu.get(); }

private:
    void WriteParams(bool construction);

    std::vector<std::string> m_sessionVariables;
    std::unique_ptr<TSqlConnection> m_connection;
    TSimpleDatabaseKind m_kind = dkUnknown;
    std::string m_serverCharSet;
    std::string m_databasePath;
    std::string m_userName;
    std::string m_password;
    std::int32_t m_port = 0;
    std::string m_hostName;
    std::string m_schemaName;
    std::string m_lastError;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<TSimpleTrayIcon> m_trayIcon;
    std::int32_t m_sqlDialect = 1;
};
