// The pass over the mail queue of table MAILMESSAGES.
#pragma once

class TMailSender;

class TMailManager
{
public:
    TMailManager() = delete;

    // Sends every waiting mail (MM_ISSENT 0) through `sender`, in the order
    // the server returns them, and marks each one the server took
    // (MM_ISSENT 1 with the sender and recipient texts). A mail that fails
    // stays waiting and the pass goes on; a database error stops the pass.
    // Without a sender (no stored mail settings) nothing is sent and every
    // waiting mail stays waiting; a message box says how many wait.
    static void SendMails(TMailSender *sender);
};
