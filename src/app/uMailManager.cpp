#include "uMailManager.h"

#include "DBInit.h"
#include "SqlError.h"
#include "MessDlgs.h"
#include "StopSignals.h"
#include "uMailClaim.h"
#include "uMailJournal.h"
#include "uMailSender.h"
#include "uRunMode.h"

#include <QString>

#include <exception>
#include <optional>

namespace {

const char *const kCountWaitingText = "select count(*) from MAILMESSAGES where MM_ISSENT = :MM_ISSENT";
const char *const kNoSettingsText = "Няма настройки за изпращане на писма.\rЧакащи писма: %1";
const char *const kSendProblemText = "Проблем при изпращането на писмо.\r";
const char *const kMarkRefusedText =
    "Писмо MM_ID %1 е изпратено, но базата данни отказва да го отбележи като изпратено.\r"
    "Писмото няма да бъде изпратено отново, докато е записано в %2.\r";

struct TQueuedMail
{
    int id = 0;
    std::string subject, body, userId;
};

// Without mail settings nothing is sent; the mails wait, and when any do,
// the run says how many.
void ReportWaitingWithoutSettings()
{
    TSimpleQuery *count = DBManager->Query("CountMailMessages");
    count->Clear();
    count->ParamByName("MM_ISSENT").SetAsInteger(0);
    count->Execute(kCountWaitingText, true);
    const int waiting = count->FieldByIndex(0).AsInteger();
    count->Release();
    if (waiting == 0)
        return;
    RunOutcome.waitingWithoutSettings = true;
    ShowMessageBox(QString::fromUtf8(kNoSettingsText).arg(waiting));
}

QString Text(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Marks a mail the server has, in its claim, and clears its journal record.
// A mark the database refuses leaves the record: the mail is not sent
// again, and the run says so. Another error (the journal's own) goes on.
void MarkAndCommit(const TJournalEntry &mail, TMailClaim &claim, TMailJournal &journal)
{
    try {
        claim.MarkSent(mail);
    } catch (const ESqlError &error) {
        ++RunOutcome.unmarked;
        ShowMessageBox(QString::fromUtf8(kMarkRefusedText).arg(mail.id).arg(Text(journal.FileName())) +
                       Text(error.Message()));
        return;
    }
    journal.RecordMarked(mail.id);
}

// The mails of the journal: each that still waits is marked, not sent.
void MarkJournalledMails(TMailJournal &journal)
{
    for (const TJournalEntry &mail : journal.Pending()) {
        TMailClaim claim(mail.id);
        if (claim.State() == TSimpleQuery::clTaken)
            continue; // another run holds it now; the record stays for later
        if (!claim.Held()) {
            journal.RecordMarked(mail.id); // marked already
            continue;
        }
        MarkAndCommit(mail, claim, journal);
    }
}

// The current row's mail; none when a text of it cannot be read (the mail
// then fails, and waits).
std::optional<TQueuedMail> ReadMail(TSimpleTable &table)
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

// One waiting mail: claimed, sent, recorded, marked.
void SendWaitingMail(TSimpleTable &table, TMailSender &sender, TMailJournal &journal)
{
    const std::optional<TQueuedMail> mail = ReadMail(table);
    if (!mail)
        return;
    // Sent before, and its mark refused: never again from this folder.
    if (journal.IsPending(mail->id))
        return;
    TMailClaim claim(mail->id);
    if (!claim.Held()) {
        ReportTaken(mail->id);
        return;
    }
    const bool sent = sender.SendMail(mail->userId, mail->body, mail->subject);
    if (!sent) {
        ReportMail(mail->id, false, sender.LastError());
        return;
    }
    const TJournalEntry record{mail->id, sender.GetSenderAddress(), sender.GetRecipients()};
    // A journal that cannot be written stops the pass, once this mail is
    // marked: without it a refused mark would send the mail again.
    std::exception_ptr journalError;
    try {
        journal.RecordSent(record);
    } catch (const std::exception &) {
        journalError = std::current_exception();
    }
    MarkAndCommit(record, claim, journal);
    ReportMail(mail->id, true, std::string());
    if (journalError)
        std::rethrow_exception(journalError);
}

void SendWaitingMails(TMailSender &sender, TMailJournal &journal)
{
    TSimpleTable *table = DBManager->Table("MailMessages");
    table->Clear();
    table->AddParam("MM_ISSENT", false).SetAsInteger(0);
    table->Select();
    // A stop signal lets the mail in flight end; no new mail starts.
    while (!table->Eof() && StopSignal() == 0) {
        SendWaitingMail(*table, sender, journal);
        table->Next();
    }
    ReportPassEnd();
}

// Closes the queue's result and frees the update, also after an error.
void EndPass()
{
    DBManager->Table("MailMessages")->Clear();
    ReleaseClaimStatements();
}

} // namespace

void TMailManager::SendMails(TMailSender *sender, TMailJournal &journal)
{
    try {
        MarkJournalledMails(journal);
        if (sender)
            SendWaitingMails(*sender, journal);
        else
            ReportWaitingWithoutSettings();
    } catch (...) {
        // The pass's own error is the one reported; one from ending it adds
        // nothing to it.
        try {
            EndPass();
        } catch (const std::exception &) {
        }
        throw;
    }
    EndPass();
}
