// One mail of the queue as both ways of sending it handle it: read from its
// row, claimed, and once the server took it recorded in the journal and
// marked in its claim; and the words that report what became of it.
#pragma once

#include <optional>
#include <string>

class TMailClaim;
class TMailJournal;
class TSimpleTable;
struct TJournalEntry;

struct TQueuedMail
{
    int id = 0;
    std::string subject, body, userId;
};

// The mail of the queue's current row; none when a text of it cannot be read
// (the mail then fails, as a send does, and waits).
std::optional<TQueuedMail> ReadQueuedMail(TSimpleTable &table);

// A mail the server took: recorded in the journal, marked in its claim, and
// its record cleared. A mark the database refuses leaves the record (the
// mail is not sent again) and says so; the mail counts as sent all the same.
// A journal that cannot be written raises its error once the mark is done.
void RecordAndMark(const TJournalEntry &mail, TMailClaim &claim, TMailJournal &journal);
// The same for a mail of the journal, sent by an earlier run.
void MarkJournalled(const TJournalEntry &mail, TMailClaim &claim, TMailJournal &journal);

// A mail that could not be sent: the send box, and its count.
void ReportNotSent(int id, const std::string &error);
