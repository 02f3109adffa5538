// The mail composer and sender: turns one queued mail (a subject and an HTML
// body) into an e-mail and hands it to the SMTP server, one session per mail.
// Made once per run from the stored settings; everything but the subject and
// the body is set when it is made, so every mail of a run goes from the same
// sender to the same recipients.
#pragma once

#include "MtCoderHeader.h"
#include "MtSMTP.h"
#include "uMailSettings.h"

#include <memory>
#include <string>

class TMtMessage;

// The Latin letters of the Cyrillic capitals А to Я, in their order (a blank
// for Ь and Э).
extern const char TranslitTable[33];

// The text in Latin capitals: upper-cased as the system code page does it,
// then every Cyrillic capital А to Я replaced by its TranslitTable letter.
// Everything else ("№", "Ё", digits, signs) stays as it is.
std::string Transliterate(const std::string &text);

// The message's answer to the header-charset question: 8-bit transfer,
// Base64 encoded words of UTF-8 text.
class TAidMsgEventHandler
{
public:
    TAidMsgEventHandler() = delete;
    static void InitializeISO(TTransfer &transferHeader, char &headerEncoding, std::string &charSet);
};

class TMailSender
{
public:
    // A sender made from the stored settings, which it keeps (Settings()),
    // with the time limits of the run (an unattended run bounds every reply).
    // Safe on any thread: a setting that could fail here was refused when
    // the settings were read.
    static std::unique_ptr<TMailSender> FromSettings(const TMailSettings &settings);

    // The six mail settings. A failure while setting up (an address list that
    // cannot be parsed) is shown in the send box once; the sender is made all
    // the same, with what was set up until then.
    TMailSender(int port, const std::string &host, const std::string &sender, const std::string &recivers,
                const std::string &userName, const std::string &password);
    ~TMailSender();
    TMailSender(const TMailSender &) = delete;
    TMailSender &operator=(const TMailSender &) = delete;

    // Sends one mail; true when the server accepted it. A failure is shown in
    // the send box and gives false. userId is not used.
    bool SendMail(const std::string &userId, const std::string &body, const std::string &subject);
    // The next mail's body, and its subject in Latin capitals.
    void SetContent(const std::string &body, const std::string &subject);
    // The From field ("Дорвик" and the sender address as it is) and the
    // recipients, parsed as an address list.
    void SetAddresses(const std::string &sender, const std::string &recivers);
    // One SMTP session for the message: open (connect within 1000 ms), submit,
    // close.
    bool Send();

    // How every session is protected. Over TLS (starttls or tls) a stored
    // user name is used: the session authenticates with LOGIN, or PLAIN when
    // the server offers only that. Without TLS no user name or password ever
    // leaves.
    void UseSecurity(TMtSecurity security, bool verifyCertificate, const std::string &caFile);

    // The recipients as one text, the addresses joined by ", ".
    std::string GetRecipients() const;
    // The sender address as stored.
    std::string GetSenderAddress() const;

    // Why the last send failed; empty after a send that succeeded.
    const std::string &LastError() const { return m_lastError; }

    // The settings it was made from (FromSettings); the defaults otherwise.
    const TMailSettings &Settings() const { return m_settings; }

    TMtSMTP *SMTP() const { return m_smtp.get(); }
    TMtMessage *Message() const { return m_message.get(); }

private:
    std::unique_ptr<TMtSMTP> m_smtp;
    std::unique_ptr<TMtMessage> m_message;
    std::string m_lastError;
    TMailSettings m_settings;
};
