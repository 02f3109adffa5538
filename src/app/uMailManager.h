// The pass over the mail queue of table MAILMESSAGES.
#pragma once

class TMailSender;

class TMailManager
{
public:
    TMailManager() = delete;

    // Sends every waiting mail through `sender` and marks each sent one.
    // Without a sender (no stored mail settings) nothing is sent and every
    // waiting mail stays waiting.
    static void SendMails(TMailSender *sender);
};
