// The pass over the mail queue of table MAILMESSAGES.
#pragma once

class TMailJournal;
class TMailSender;

class TMailManager
{
public:
    TMailManager() = delete;

    // First marks the mails that the journal holds as sent and not marked,
    // without sending them. Then sends every waiting mail (MM_ISSENT 0)
    // through `sender`, in the order the server returns them, each claimed
    // for this run first, and marks each one the server took (MM_ISSENT 1
    // with the sender and recipient texts), recorded in the journal from the
    // server's answer until the mark is committed. A mail that fails stays
    // waiting and the pass goes on; a mail that another run holds is
    // skipped; a mark the database refuses is reported and the mail is not
    // sent again. A stop signal ends the pass after the mail in flight; a
    // database error stops it at once. Without a sender (no stored mail
    // settings) nothing is sent and every waiting mail stays waiting; a
    // message box says how many wait.
    static void SendMails(TMailSender *sender, TMailJournal &journal);
};
