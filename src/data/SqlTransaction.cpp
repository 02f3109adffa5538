#include "SqlTransaction.h"

#include "FirebirdTransaction.h"

#include <QSqlDriver>
#include <QSqlError>

TSqlTransaction::TSqlTransaction(TSqlConnection &connection) : m_connection(connection)
{
    if (m_connection.ActiveTransaction())
        throw ESqlError("Another transaction is in use on the connection");
    m_connection.Open();
    QSqlDatabase db = m_connection.Database();
    if (db.driverName() == QLatin1String("QIBASE")) {
        m_firebird = std::make_unique<TFirebirdTransaction>(db, m_connection.VendorLib());
    } else if (!db.transaction()) {
        throw ESqlError(db.lastError().text().toStdString());
    }
    m_active = true;
    m_connection.SetActiveTransaction(this);
}

TSqlTransaction::~TSqlTransaction()
{
    if (!m_active)
        return;
    // Ending without Commit rolls back. An error of the rollback cannot be
    // reported from here; the server ends the transaction with the
    // connection all the same.
    try {
        Rollback();
    } catch (const ESqlError &) {
        End();
    }
}

void TSqlTransaction::End()
{
    m_active = false;
    if (m_connection.ActiveTransaction() == this)
        m_connection.SetActiveTransaction(nullptr);
}

void TSqlTransaction::Suspend()
{
    if (m_firebird && m_connection.ActiveTransaction() == this)
        m_connection.SetActiveTransaction(nullptr);
}

void TSqlTransaction::Resume()
{
    if (!m_active)
        throw ESqlError("The transaction is not active");
    if (m_connection.ActiveTransaction() == this)
        return;
    if (m_connection.ActiveTransaction())
        throw ESqlError("Another transaction is in use on the connection");
    m_connection.SetActiveTransaction(this);
}

void TSqlTransaction::Commit()
{
    if (!m_active)
        throw ESqlError("The transaction is not active");
    // A failed commit leaves the transaction active: a rollback, by the
    // caller or by the end, releases it.
    if (m_firebird) {
        m_firebird->Commit();
    } else {
        QSqlDatabase db = m_connection.Database();
        if (!db.commit())
            throw ESqlError(db.lastError().text().toStdString());
    }
    End();
}

void TSqlTransaction::Rollback()
{
    if (!m_active)
        return;
    End();
    if (m_firebird) {
        m_firebird->Rollback();
        return;
    }
    QSqlDatabase db = m_connection.Database();
    if (db.isOpen() && !db.rollback())
        throw ESqlError(db.lastError().text().toStdString());
}
