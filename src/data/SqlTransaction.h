// A transaction of its own on a connection, for work that holds a row and
// must not wait for one: read committed, and a row that another transaction
// holds is refused at once instead of waited for (ESqlLockConflict on
// Firebird; PostgreSQL statements say SKIP LOCKED instead). While it is in
// use, every data set of the connection runs its statements in it. Commit
// ends it; so does its end without Commit, by a rollback, which also releases
// every row it held.
//
// On Firebird several such transactions may be open on one connection, each
// holding its rows, one of them in use at a time (Suspend, Resume). The other
// kinds have one transaction a connection, which stays in use.
#pragma once

#include "SqlConnection.h"

#include <memory>

class TFirebirdTransaction;

class TSqlTransaction
{
public:
    // Opens the connection when needed and starts the transaction, in use.
    // None other may be in use on the connection.
    explicit TSqlTransaction(TSqlConnection &connection);
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction &) = delete;
    TSqlTransaction &operator=(const TSqlTransaction &) = delete;

    // Firebird: the connection's statements no longer run in it; it stays
    // open with what it holds. Nothing on the other kinds.
    void Suspend();
    // In use again; none other may be.
    void Resume();
    // Commit and Rollback end it, in use or not.
    void Commit();
    void Rollback();
    bool Active() const { return m_active; }

    // Firebird: the transaction in which the connection's statements run
    // while this one is active; none for the other kinds, whose statements
    // run in the connection's own transaction.
    TFirebirdTransaction *Native() const { return m_active ? m_firebird.get() : nullptr; }

private:
    void End();

    TSqlConnection &m_connection;
    std::unique_ptr<TFirebirdTransaction> m_firebird;
    bool m_active = false;
};
