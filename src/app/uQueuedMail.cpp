/*
 * Finishes the handling of one queued mail. A row is read, and a text that cannot be decoded shows
 * the send-problem box and counts the mail as failed. A sent mail is recorded in the journal
 * before it is marked in its claim, so a mark the database refuses still leaves a record that
 * keeps the mail from going out again. Every outcome is counted, either through ReportMail or
 * through the run's unmarked tally.
 */
#include "uQueuedMail.h"

#include "MessDlgs.h"
#include "SimpleTable.h"
#include "SqlError.h"
#include "uMailClaim.h"
#include "uMailJournal.h"
#include "uRunMode.h"

#include <QString>

#include <exception>

namespace {

const char *const kSendProblemText = "Проблем при изпращането на писмо.\r";
const char *const kMarkRefusedText =
    "Писмо MM_ID %1 е изпратено, но базата данни отказва да го отбележи като изпратено.\r"
    "Писмото няма да бъде изпратено отново, докато е записано в %2.\r";

// Converts the whole string, embedded NUL bytes included, because the length is passed instead of
// being found by a terminator.
QString Text(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace

std::optional<TQueuedMail> ReadQueuedMail(TSimpleTable &table)
{
    TQueuedMail mail;
    try {
        mail.subject = table.FieldByName("MM_SUBJECT").AsString();
        mail.body = table.FieldByName("MM_MASSAGE").AsString();
        mail.userId = table.FieldByName("MM_USERID").AsString();
        mail.id = table.FieldByName("MM_ID").AsInteger();
    } catch (const ESqlTextError &error) {
        const int id = table.FieldByName("MM_ID").AsInteger();
        ShowMessageBox(QString::fromUtf8(kSendProblemText) + Text(error.Message()));
        ReportMail(id, false, error.Message());
        return std::nullopt;
    }
    return mail;
}

void MarkJournalled(const TJournalEntry &mail, TMailClaim &claim, TMailJournal &journal)
{
    try {
        claim.MarkSent(mail);
    } catch (const ESqlError &error) {
        // The mail is counted as unmarked and reported with the journal's file name. RecordMarked
        // is skipped, so the journal entry stays in place.
        ++RunOutcome.unmarked;
        ShowMessageBox(QString::fromUtf8(kMarkRefusedText).arg(mail.id).arg(Text(journal.FileName())) +
                       Text(error.Message()));
        return;
    }
    journal.RecordMarked(mail.id);
}

void RecordAndMark(const TJournalEntry &mail, TMailClaim &claim, TMailJournal &journal)
{
    // A journal that cannot be written stops the pass, once this mail is
    // marked: without it a refused mark would send the mail again.
    std::exception_ptr journalError;
    try {
        journal.RecordSent(mail);
    } catch (const std::exception &) {
        journalError = std::current_exception();
    }
    MarkJournalled(mail, claim, journal);
    ReportMail(mail.id, true, std::string());
    if (journalError)
        std::rethrow_exception(journalError);
}

void ReportNotSent(int id, const std::string &error)
{
    ShowMessageBox(QString::fromUtf8(kSendProblemText) + Text(error));
    ReportMail(id, false, error);
}
