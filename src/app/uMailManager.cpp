#include "uMailManager.h"

#include "DBInit.h"
#include "MessDlgs.h"
#include "uMailSender.h"
#include "uRunMode.h"

#include <QString>

#include <exception>

namespace {

// Marks one sent mail; lines separated by single CR characters.
const char *const kClearMailMessagesText = "UPDATE MAILMESSAGES\rSET MM_ISSENT = 1, \rMM_SENDER = :MM_SENDER , "
                                           "MM_RECIVERS = :MM_RECIVERS \rWHERE MM_ID = :MM_ID";
const char *const kCountWaitingText = "select count(*) from MAILMESSAGES where MM_ISSENT = :MM_ISSENT";
const char *const kNoSettingsText = "Няма настройки за изпращане на писма.\rЧакащи писма: %1";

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

void SendWaitingMails(TMailSender &sender)
{
    TSimpleTable *table = DBManager->Table("MailMessages");
    table->Clear();
    table->AddParam("MM_ISSENT", false).SetAsInteger(0);
    table->Select();
    while (!table->Eof()) {
        const std::string subject = table->FieldByName("MM_SUBJECT").AsString();
        const std::string body = table->FieldByName("MM_MASSAGE").AsString();
        const std::string userId = table->FieldByName("MM_USERID").AsString();
        const bool sent = sender.SendMail(userId, body, subject);
        const int id = table->FieldByName("MM_ID").AsInteger();
        if (sent) {
            TSimpleQuery *update = DBManager->Query("ClearMailMessages");
            update->Clear();
            update->ParamByName("MM_ID").SetAsInteger(id);
            update->ParamByName("MM_SENDER").SetAsString(sender.GetSenderAddress());
            update->ParamByName("MM_RECIVERS").SetAsString(sender.GetRecipients());
            update->Execute(kClearMailMessagesText, false);
        }
        ReportMail(id, sent, sender.LastError());
        table->Next();
    }
    ReportPassEnd();
}

// Closes the queue's result and frees the update, also after an error.
void EndPass()
{
    DBManager->Table("MailMessages")->Clear();
    DBManager->Query("ClearMailMessages")->Release();
}

} // namespace

void TMailManager::SendMails(TMailSender *sender)
{
    try {
        if (sender)
            SendWaitingMails(*sender);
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
