// The local test servers that scripts/start-firebird.sh and
// scripts/start-postgres.sh start, and helpers shared by the layer's tests.
#pragma once

#include "SimpleManager.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

inline const char *const kFirebirdTestPath = "/var/lib/firebird/3.0/data/dvk_test.fdb";
inline const char *const kPostgresTestDatabase = "dvk_test";
inline const char *const kServiceUser = "syscreat";
inline const char *const kServicePassword = "GaLlEoN";

// Gives a database of kind 1 or 2 the login of the local test server.
inline void UseTestServer(TSimpleDatabase &db)
{
    db.SetUserName(kServiceUser);
    db.SetPassword(kServicePassword);
    db.SetHostName("127.0.0.1");
    if (db.GetKind() == dkFirebird) {
        db.SetDatabasePath(kFirebirdTestPath);
        db.SetPort(3050);
    } else {
        db.SetDatabasePath(kPostgresTestDatabase);
        db.SetPort(5432);
    }
}

inline TSimpleManagerPtr TestManager(TSimpleDatabaseKind kind)
{
    auto manager = TSimpleManager::Create(kind);
    UseTestServer(*manager->Database());
    return manager;
}

inline std::string KindName(TSimpleDatabaseKind kind)
{
    return kind == dkFirebird ? "Firebird" : kind == dkPostgre ? "Postgre" : "Oracle";
}

// Runs a text without a result through a fresh plain statement.
inline void RunSql(TSimpleManager &m, const std::string &sql)
{
    TSimpleQuery *q = m.Query("test_run");
    q->Clear();
    q->Execute(sql, false);
    q->Release();
}

// The number of rows a select of one count column gives.
inline int CountRows(TSimpleManager &m, const std::string &table, const std::string &where = "")
{
    TSimpleQuery *q = m.Query("test_count");
    q->Clear();
    q->Execute("select count(*) from " + table + (where.empty() ? "" : " where " + where), true);
    const int count = q->FieldByIndex(0).AsInteger();
    q->Release();
    return count;
}

// Every byte value once, 0 to 255.
inline QByteArray AllByteValues()
{
    QByteArray bytes(256, '\0');
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<char>(i);
    return bytes;
}
