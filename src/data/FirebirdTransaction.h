// A Firebird transaction of the layer's own on the attachment that
// Firebird's Qt driver opened, with the parameters that the driver cannot
// ask for: read committed (each statement sees what others committed
// before it), and no wait for a lock: a row that another transaction holds
// is refused at once with ESqlLockConflict. Statements run in it through
// the client library: parameters of any type but BLOB content are bound as
// numbers or as text; columns are read as numbers or text (BLOB columns are
// refused).
#pragma once

#include "FieldType.h"

#include <QSqlDatabase>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

struct TFirebirdColumn
{
    std::string name;
    TFieldType type = TFieldType::ftUnknown;
    int size = 0; // bytes of a text as it arrives (UTF-8), 0 for numbers
};

struct TFirebirdResult
{
    bool isSelect = false;
    std::vector<TFirebirdColumn> columns;
    std::vector<std::vector<QVariant>> rows;
    int rowsAffected = -1;
};

class TFirebirdTransaction
{
public:
    // Starts the transaction on the open connection `database`.
    TFirebirdTransaction(const QSqlDatabase &database, const std::string &clientLibrary);
    // Rolls back what was not committed.
    ~TFirebirdTransaction();
    TFirebirdTransaction(const TFirebirdTransaction &) = delete;
    TFirebirdTransaction &operator=(const TFirebirdTransaction &) = delete;

    // Runs `text` with "?" placeholders and one value each; a select's rows
    // are read whole.
    TFirebirdResult Run(const std::string &text, const std::vector<QVariant> &values);
    void Commit();
    void Rollback();
    bool Active() const;

private:
    struct Handles; // the client library's handles, kept out of this header
    std::unique_ptr<Handles> m_handles;
};
