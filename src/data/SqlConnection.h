// The database access framework's connection object, built on QtSql.
//
// A connection selects its driver by four strings (driver name, driver entry
// point, driver library, client library) and connects with a list of
// Name=Value parameters. The driver name picks the Qt driver:
//   "Interbase"         -> QIBASE  (Firebird)
//   "DevartPostgreSQL"  -> QPSQL   (PostgreSQL)
//   "Oracle"            -> QOCI    (Oracle)
// and the parameters are handed to that driver when the connection opens
// (see TSqlConnection::Open for each driver's reading of them).
#pragma once

#include "AsciiText.h"
#include "SqlError.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class TSqlDataSet;
class TSqlTransaction;

// An ordered list of Name=Value lines. Names are compared without regard to
// the case of the letters a to z.
class TSqlNameValueList
{
public:
    // Replaces the line of `name` or appends one; an empty value removes it.
    void SetValue(const std::string &name, const std::string &value);
    // The value of `name`, empty when there is no such line.
    std::string Value(const std::string &name) const;
    bool Contains(const std::string &name) const;
    void Clear() { m_lines.clear(); }
    // The lines as "Name=Value", in order.
    std::vector<std::string> Lines() const;
    int Count() const { return static_cast<int>(m_lines.size()); }

private:
    std::vector<std::pair<std::string, std::string>> m_lines;
};

class TSqlConnection
{
public:
    TSqlConnection();
    ~TSqlConnection();
    TSqlConnection(const TSqlConnection &) = delete;
    TSqlConnection &operator=(const TSqlConnection &) = delete;

    // Driver selection. Setting the driver name while the connection is
    // closed clears the other three strings and empties the parameter list.
    void SetDriverName(const std::string &name);
    void SetGetDriverFunc(const std::string &name) { m_getDriverFunc = name; }
    void SetLibraryName(const std::string &name) { m_libraryName = name; }
    void SetVendorLib(const std::string &name) { m_vendorLib = name; }
    const std::string &DriverName() const { return m_driverName; }
    const std::string &GetDriverFunc() const { return m_getDriverFunc; }
    const std::string &LibraryName() const { return m_libraryName; }
    const std::string &VendorLib() const { return m_vendorLib; }

    // The parameters that the driver reads when the connection opens.
    TSqlNameValueList &Params() { return m_params; }
    const TSqlNameValueList &Params() const { return m_params; }

    // The connection never asks the user for credentials; the switch is kept
    // so that a caller can state it.
    void SetLoginPrompt(bool on) { m_loginPrompt = on; }
    bool LoginPrompt() const { return m_loginPrompt; }

    // Called each time a connect succeeds, before Open returns. An error it
    // raises reaches the caller of Open; the connection then stays open.
    void SetAfterConnect(std::function<void()> handler) { m_afterConnect = std::move(handler); }

    // Opens the connection (nothing when it is open). Errors: ESqlError with
    // the driver's message.
    void Open();
    // Closes every open result on the connection, then the connection.
    void Close();
    bool Connected() const;

    // Runs a text without parameters; its result is ignored.
    void ExecuteDirect(const std::string &sql);

    // The Qt connection, valid while the connection is open.
    QSqlDatabase Database() const;
    // The Qt driver name that the driver name selects; empty for none.
    QString QtDriverName() const;
    // Text BLOBs arrive as bytes of the connection's character set; this
    // turns them into text.
    QString DecodeTextBlob(const QByteArray &bytes) const;

    // The transaction of the layer's own that the connection's statements
    // run in while it is active (TSqlTransaction sets it); none otherwise.
    TSqlTransaction *ActiveTransaction() const { return m_transaction; }
    void SetActiveTransaction(TSqlTransaction *transaction) { m_transaction = transaction; }

private:
    friend class TSqlDataSet;
    void Attach(TSqlDataSet *dataSet);
    void Detach(TSqlDataSet *dataSet);
    void ApplyParams(QSqlDatabase &db) const;
    void ReadConnectionCharSet();

    std::string m_driverName;
    std::string m_getDriverFunc;
    std::string m_libraryName;
    std::string m_vendorLib;
    TSqlNameValueList m_params;
    bool m_loginPrompt = true;
    std::function<void()> m_afterConnect;
    QString m_qtName;          // the connection's name in QSqlDatabase's registry
    bool m_textBlobsUtf8 = true;
    std::vector<TSqlDataSet *> m_dataSets;
    TSqlTransaction *m_transaction = nullptr;
};
