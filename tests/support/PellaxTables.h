// The Pellax tables of a test database on the local Firebird server, as the
// whole-run tests prepare and read them: the mail settings in blobsettings
// and the queue in MAILMESSAGES, through the data access layer with the
// service login.
#pragma once

#include "SimpleManager.h"
#include "SqlTransaction.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

inline const char *const kBlobFormDatabase = "/var/lib/firebird/3.0/data/dvk_test.fdb";
inline const char *const kVarcharFormDatabase = "/var/lib/firebird/3.0/data/dvk_mail_varchar.fdb";
inline const char *const kNoUserIdDatabase = "/var/lib/firebird/3.0/data/dvk_mail_no_userid.fdb";

struct QueuedMail
{
    int id;
    std::optional<int> isSent; // none: NULL
    std::string subject;
    std::string body;
};

// A row of the queue as the test reads it back.
struct QueueRow
{
    int id;
    std::optional<int> isSent;
    std::string sender, recivers;
    bool operator==(const QueueRow &) const = default;
};
void PrintTo(const QueueRow &row, std::ostream *os);

class PellaxTables
{
public:
    // Connects to the database at `path` and empties both tables.
    explicit PellaxTables(const std::string &path);

    // The connection settings file text that points the program at it.
    std::string IniText() const;
    void Run(const std::string &sql);
    void Empty();
    // A setting row; no content gives a NULL bs_blob.
    void AddSetting(int user, int setting, const std::optional<QByteArray> &content);
    void AddMail(const QueuedMail &mail);
    // Every row of the queue, by MM_ID.
    std::vector<QueueRow> Rows();

private:
    std::string m_path;
    TSimpleManagerPtr m_db;
};

// A row of MAILMESSAGES held as another user's open transaction holds it (an
// update not yet committed, on a connection of its own), until destroyed.
class HeldRow
{
public:
    HeldRow(const std::string &path, int id);
    ~HeldRow();
    HeldRow(const HeldRow &) = delete;
    HeldRow &operator=(const HeldRow &) = delete;

private:
    TSimpleManagerPtr m_db;
    std::unique_ptr<TSqlTransaction> m_transaction;
};

// A mail setting of host, port, sender and recipients in Windows-1251, as
// the Pellax system writes it.
QByteArray MailSettingText(int port, const std::string &sender, const std::string &recivers);
