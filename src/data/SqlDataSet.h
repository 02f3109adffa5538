// The database access framework's query data set, built on QtSql: a text of
// lines with ":name" placeholders, a parameter list, and an open result with
// typed fields.
//
// Text is UTF-8 in std::string. Text BLOBs are given as text, decoded from
// the connection's character set, so a text stored as VARCHAR and one stored
// as BLOB SUB_TYPE TEXT read the same.
#pragma once

#include "FirebirdParams.h"
#include "FirebirdTransaction.h"
#include "SqlConnection.h"
#include "SqlField.h"
#include "SqlParam.h"
#include "SqlRow.h"

#include <QSqlQuery>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

class TSqlDataSet
{
public:
    TSqlDataSet() = default;
    ~TSqlDataSet();
    TSqlDataSet(const TSqlDataSet &) = delete;
    TSqlDataSet &operator=(const TSqlDataSet &) = delete;

    void SetConnection(TSqlConnection *connection);
    TSqlConnection *Connection() const { return m_connection; }

    // The text as lines. Assigning closes the data set and rebuilds Params()
    // from the placeholders; parameters it had keep their values.
    void SetSQL(const std::string &text);
    // Every line followed by CR LF.
    std::string SQL() const;

    TSqlParams &Params() { return m_params; }

    // Runs the text and opens its result, positioned on the first row.
    void Open();
    // Runs the text without a result; returns the affected row count.
    int ExecSQL();
    void Close();
    bool Active() const { return m_active; }
    // Back to the first row of the open result.
    void First();
    void Next();
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return !m_active || !m_hasRows; }

    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    // ESqlError "Field index out of range" for a bad position.
    TSqlField &Fields(int index) const;
    TSqlField *FindField(const std::string &name) const;
    // FindField, raising ESqlError "Field 'name' not found" for none.
    TSqlField &FieldByName(const std::string &name) const;

private:
    friend class TSqlConnection;
    void Run(bool open);
    // Run for a statement of the layer's own Firebird transaction.
    void RunInTransaction(TFirebirdTransaction &transaction, const std::vector<QVariant> &values, bool open);
    void ReadFieldDefs();
    void ReadRow();

    TSqlConnection *m_connection = nullptr;
    std::vector<std::string> m_lines;
    TSqlParams m_params;
    // Placeholder names in order of appearance (one per occurrence) and the
    // text with each placeholder replaced by "?".
    std::vector<std::string> m_placeholders;
    std::string m_driverText;

    std::unique_ptr<QSqlQuery> m_query;
    // The result of a statement run in the layer's own Firebird transaction:
    // its rows, read whole, and the one the data set stands on.
    std::unique_ptr<TFirebirdResult> m_transactionResult;
    size_t m_transactionRow = 0;
    std::vector<std::unique_ptr<TSqlField>> m_fields;
    TSqlRow m_row; // read by the fields
    std::vector<bool> m_fixedChar; // Firebird CHAR: trailing blanks dropped
    // Firebird: the columns of the statement as the server describes them,
    // and the texts of the character set NONE that the layer decodes.
    std::vector<TFirebirdVar> m_firebirdColumns;
    std::vector<bool> m_legacyText;
    bool m_active = false;
    bool m_eof = true;
    bool m_hasRows = false;
};
