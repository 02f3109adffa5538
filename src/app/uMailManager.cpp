#include "uMailManager.h"

#include "DBInit.h"
#include "MessDlgs.h"
#include "StopSignals.h"
#include "uFastDelivery.h"
#include "uMailClaim.h"
#include "uMailJournal.h"
#include "uMailSender.h"
#include "uQueuedMail.h"
#include "uRateLimit.h"
#include "uRunMode.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

namespace {

const char *const kCountWaitingText = "select count(*) from MAILMESSAGES where MM_ISSENT = :MM_ISSENT";
const char *const kNoSettingsText = "Няма настройки за изпращане на писма.\rЧакащи писма: %1";

// The number of waiting mails.
int CountWaiting()
{
    TSimpleQuery *count = DBManager->Query("CountMailMessages");
    count->Clear();
    count->ParamByName("MM_ISSENT").SetAsInteger(0);
    count->Execute(kCountWaitingText, true);
    const int waiting = count->FieldByIndex(0).AsInteger();
    count->Release();
    return waiting;
}

// Without mail settings nothing is sent; the mails wait, and when any do,
// the run says how many.
void ReportWaitingWithoutSettings()
{
    const int waiting = CountWaiting();
    if (waiting == 0)
        return;
    RunOutcome.waitingWithoutSettings = true;
    ShowMessageBox(QString::fromUtf8(kNoSettingsText).arg(waiting));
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
        MarkJournalled(mail, claim, journal);
    }
}

// Waits until the rate allows one more mail to start; false when a stop
// signal came meanwhile.
bool WaitForRate(const TRateLimit &rate)
{
    for (auto wait = rate.Wait(); wait > std::chrono::milliseconds(0); wait = rate.Wait()) {
        if (StopSignal() != 0)
            return false;
        std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(100)));
    }
    return StopSignal() == 0;
}

// One waiting mail: claimed, sent, recorded, marked.
void SendWaitingMail(TSimpleTable &table, TMailSender &sender, TMailJournal &journal, TRateLimit &rate)
{
    const std::optional<TQueuedMail> mail = ReadQueuedMail(table);
    if (!mail)
        return;
    // Sent before, and its mark refused: never again from this folder.
    if (journal.IsPending(mail->id))
        return;
    if (!WaitForRate(rate))
        return;
    TMailClaim claim(mail->id);
    if (!claim.Held()) {
        ReportTaken(mail->id);
        return;
    }
    rate.Started();
    if (!sender.SendMail(mail->userId, mail->body, mail->subject)) {
        ReportMail(mail->id, false, sender.LastError());
        return;
    }
    RecordAndMark({mail->id, sender.GetSenderAddress(), sender.GetRecipients()}, claim, journal);
}

void SendWaitingMails(TMailSender &sender, TMailJournal &journal)
{
    const TMailSettings &settings = sender.Settings();
    // Fast delivery shows its progress against the number of waiting mails.
    const int waiting = settings.FastDelivery() ? CountWaiting() : 0;
    TSimpleTable *table = DBManager->Table("MailMessages");
    table->Clear();
    table->AddParam("MM_ISSENT", false).SetAsInteger(0);
    table->Select();
    if (settings.FastDelivery()) {
        DeliverWaitingMails(*table, settings, journal, waiting);
    } else {
        // One session a mail, one after another. A stop signal lets the
        // mail in flight end; no new mail starts.
        TRateLimit rate(settings.maxPerMinute);
        while (!table->Eof() && StopSignal() == 0) {
            SendWaitingMail(*table, sender, journal, rate);
            table->Next();
        }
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
