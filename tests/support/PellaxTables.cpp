/*
 * Implements the test database helpers on the data access layer. Each PellaxTables and each
 * HeldRow opens a Firebird connection of its own through ServiceLogin. Each operation takes a
 * named query, clears it, executes SQL with bound parameters and releases it. NULL columns are
 * written by putting the literal NULL into the SQL text instead of binding a parameter, and they
 * are read back as an empty optional.
 */
#include "PellaxTables.h"

#include "CodePage.h"

// Prints NULL for an absent isSent so that failures tell it apart from 0.
void PrintTo(const QueueRow &row, std::ostream *os)
{
    *os << "{" << row.id << ", " << (row.isSent ? std::to_string(*row.isSent) : "NULL") << ", \"" << row.sender
        << "\", \"" << row.recivers << "\"}";
}

namespace {

// Fills in the connection settings on a new manager; each caller gets a connection of its own.
TSimpleManagerPtr ServiceLogin(const std::string &path)
{
    TSimpleManagerPtr manager = TSimpleManager::Create(std::string("Firebird"));
    TSimpleDatabase *db = manager->Database();
    db->SetUserName("syscreat");
    db->SetPassword("GaLlEoN");
    db->SetHostName("127.0.0.1");
    db->SetPort(3050);
    db->SetDatabasePath(path);
    return manager;
}

} // namespace

PellaxTables::PellaxTables(const std::string &path) : m_path(path), m_db(ServiceLogin(path))
{
    // The tables are emptied at once, so each test starts with no mail rows and no settings.
    Empty();
}

HeldRow::HeldRow(const std::string &path, int id) : m_db(ServiceLogin(path))
{
    // The transaction is opened on this object's own connection and is not committed here, so the
    // update below stays pending while this object lives.
    m_transaction = std::make_unique<TSqlTransaction>(*m_db->Database()->GetConnection());
    TSimpleQuery *q = m_db->Query("hold");
    q->ParamByName("ID").SetAsInteger(id);
    // Setting MM_SUBJECT to itself changes no data but still takes the row's write lock.
    q->Execute("update MAILMESSAGES set MM_SUBJECT = MM_SUBJECT where MM_ID = :ID", false);
}

HeldRow::~HeldRow()
{
    // The transaction goes before the connection it was made on.
    m_transaction.reset();
    m_db.reset();
}

std::string PellaxTables::IniText() const
{
    return "[DBPath]\r\nServer=127.0.0.1\r\nPort=3050\r\nPath=" + m_path + "\r\n";
}

void PellaxTables::Run(const std::string &sql)
{
    TSimpleQuery *q = m_db->Query("test_sql");
    q->Clear();
    q->Execute(sql, false);
    q->Release();
}

void PellaxTables::Empty()
{
    Run("delete from MAILMESSAGES");
    Run("delete from blobsettings");
}

void PellaxTables::AddSetting(int user, int setting, const std::optional<QByteArray> &content)
{
    TSimpleQuery *q = m_db->Query("test_setting");
    q->Clear();
    q->ParamByName("U").SetAsInteger(user);
    q->ParamByName("S").SetAsInteger(setting);
    if (content)
        q->ParamByName("B").SetAsBlob(*content);
    q->Execute(std::string("insert into blobsettings (bs_userid, bs_setting, bs_blob) values (:U, :S, ") +
                   (content ? ":B)" : "NULL)"),
               false);
    q->Release();
}

void PellaxTables::AddMail(const QueuedMail &mail)
{
    TSimpleQuery *q = m_db->Query("test_mail");
    q->Clear();
    q->ParamByName("ID").SetAsInteger(mail.id);
    if (mail.isSent)
        q->ParamByName("SENT").SetAsInteger(*mail.isSent);
    q->ParamByName("SUBJ").SetAsString(mail.subject);
    q->ParamByName("BODY").SetAsString(mail.body);
    q->Execute(std::string("insert into MAILMESSAGES (MM_ID, MM_ISSENT, MM_SUBJECT, MM_MASSAGE) values (:ID, ") +
                   (mail.isSent ? ":SENT" : "NULL") + ", :SUBJ, :BODY)",
               false);
    q->Release();
}

std::vector<QueueRow> PellaxTables::Rows()
{
    std::vector<QueueRow> rows;
    TSimpleQuery *q = m_db->Query("test_rows");
    q->Clear();
    q->Execute("select MM_ID, MM_ISSENT, MM_SENDER, MM_RECIVERS from MAILMESSAGES order by MM_ID", true);
    while (!q->Eof()) {
        TSqlField &sent = q->FieldByName("MM_ISSENT");
        rows.push_back({q->FieldByName("MM_ID").AsInteger(),
                        sent.IsNull() ? std::nullopt : std::optional<int>(sent.AsInteger()),
                        q->FieldByName("MM_SENDER").AsString(), q->FieldByName("MM_RECIVERS").AsString()});
        q->Next();
    }
    q->Release();
    return rows;
}

QByteArray MailSettingText(int port, const std::string &sender, const std::string &recivers)
{
    // The text is built in UTF-8 and then converted to the code page, so the sender and recipients
    // may hold Cyrillic.
    return QByteArray::fromStdString(Utf8ToWin1251("host=127.0.0.1\r\nport=" + std::to_string(port) +
                                                   "\r\nsender=" + sender + "\r\nrecivers=" + recivers + "\r\n"));
}
