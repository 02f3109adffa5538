// The journal of mails that went out and are not marked yet,
// DvkPlxMail.journal beside DvkPlxMail.ini. A mail is recorded, on the disk,
// right after the server took it and before its row is marked; the record
// is cleared when the mark is committed. A record that is still there when a
// pass starts is a mail the server has: the pass marks its row without
// sending it again, and while the database refuses that mark the row is left
// alone.
//
// The file is text, one record a line; a line that does not read as a record
// is ignored, and deleting the file loses only the records (their mails may
// then go out once more). Fields are separated by TAB, and a backslash, TAB,
// CR or LF inside a field is written as \\, \t, \r or \n:
//   record    = sent / marked
//   sent      = "sent" TAB mm-id TAB database TAB sender TAB recipients LF
//   marked    = "marked" TAB mm-id TAB database LF
//   mm-id     = 1*DIGIT, with an optional "-" before it
// A "sent" record without a later "marked" of the same database and MM_ID
// waits for its mark. `database` is the database's "server/port:path", so a
// record never marks a row of another database.
#pragma once

#include "SysException.h"

#include <string>
#include <vector>

// The journal cannot be read or written. The message is Bulgarian.
class EMailJournalError : public Exception
{
public:
    using Exception::Exception;
};

struct TJournalEntry
{
    int id = 0;
    std::string sender;
    std::string recipients;
    bool operator==(const TJournalEntry &) const = default;
};

class TMailJournal
{
public:
    // Reads the file when there is one and keeps it open for the records of
    // `database`; creates it when missing. A symbolic link is not followed.
    TMailJournal(std::string fileName, std::string database);
    ~TMailJournal();
    TMailJournal(const TMailJournal &) = delete;
    TMailJournal &operator=(const TMailJournal &) = delete;

    // The mails of this database that wait for their mark, oldest first.
    std::vector<TJournalEntry> Pending() const;
    bool IsPending(int id) const;

    // Records a mail the server took; on the disk (fdatasync) when it returns.
    void RecordSent(const TJournalEntry &entry);
    // Clears the record of a mail whose mark is committed. When no record of
    // any database is left, the file is emptied.
    void RecordMarked(int id);

    const std::string &FileName() const { return m_fileName; }

private:
    struct Record
    {
        std::string database;
        TJournalEntry entry;
    };
    void Append(const std::string &line, bool durable);
    // Whether a record of this database waits.
    bool HasOwnPending() const;
    // The file anew with the records that wait, of every database.
    void Rewrite();
    static std::string SentLine(const std::string &database, const TJournalEntry &entry);
    [[noreturn]] void Fail(const char *what) const;

    std::string m_fileName;
    std::string m_database;
    std::vector<Record> m_pending; // of every database the file names
    int m_fd = -1;
};

// The journal of the working directory: its path + "/DvkPlxMail.journal".
std::string MailJournalFileName();
