// The SMTP client: one session is a TCP connection opened within a time
// limit, the server's greeting and "EHLO" (or "HELO"); in it, any number of
// mail transactions (Submit); closing sends "QUIT" without waiting for the
// answer. Authentication is the AUTH extension with the mechanism LOGIN.
#pragma once

#include "MtMessageClient.h"

#include <string>
#include <vector>

enum TAuthenticationType { atNone, atLogin };

class TMtSMTP : public TMtMessageClient
{
public:
    TMtSMTP();

    // --- Settings ---
    const std::string &Username() const { return m_username; }
    void SetUsername(const std::string &name) { m_username = name; }
    const std::string &Password() const { return m_password; }
    void SetPassword(const std::string &password) { m_password = password; }
    // atLogin also switches UseEhlo on: only an EHLO reply announces mechanisms.
    TAuthenticationType AuthenticationType() const { return m_authenticationType; }
    void SetAuthenticationType(TAuthenticationType type);
    // Switching EHLO off also switches authentication off.
    bool UseEhlo() const { return m_useEhlo; }
    void SetUseEhlo(bool on);
    // The name given with EHLO or HELO; empty: this machine's host name.
    const std::string &HeloName() const { return m_heloName; }
    void SetHeloName(const std::string &name) { m_heloName = name; }
    // The "X-Mailer" value of every message submitted; empty: no such line.
    const std::string &MailAgent() const { return m_mailAgent; }
    void SetMailAgent(const std::string &agent) { m_mailAgent = agent; }

    // The limit of the reply to the end of a mail's data, in milliseconds; 0
    // (the default) leaves it to the connection's ReadTimeout and
    // ReplyTimeout. Giving up on that reply may leave a mail that the server
    // delivers and the sender sends again, so it may wait longer than any
    // other: while it is awaited it stands for both limits.
    int DataEndTimeout() const { return m_dataEndTimeout; }
    void SetDataEndTimeout(int ms) { m_dataEndTimeout = ms; }

    // --- Session state ---
    // The mechanisms of the last EHLO reply, upper case, each once.
    const std::vector<std::string> &AnnouncedAuthMechanisms() const { return m_announcedAuthMechanisms; }
    bool Authenticated() const { return m_authenticated; }

    // --- Operations ---
    // Connects within timeoutMs, then the greeting (220) and EHLO, falling
    // back to HELO when EHLO is off or not answered 250. Any failure after the
    // connect closes the session (with "QUIT") before it is raised.
    void OpenConnection(int timeoutMs = MtTimeoutDefault) override;
    // "QUIT" when connected, no reply read; the socket is closed also when
    // that write fails, whose error is raised afterwards.
    void CloseConnection() override;
    virtual bool IsMechanismAvailable(TAuthenticationType type);
    virtual void RunAuthentication();
    // One mail transaction on an open session: RSET, AUTH when asked for and
    // not done yet, MAIL FROM, RCPT TO for To, Cc and Bcc, DATA, the message
    // text and ".". A refused command raises EMtProtocolReplyError; the
    // session stays open.
    virtual void Submit(TMtMessage &message);
    // The mail's text after the 354 to DATA, held back and released by the
    // end-of-data line ".", and the server's 250 to it, awaited with
    // DataEndTimeout.
    void SendData(TMtMessage &message);
    // "EXPN name", 250 or 251; returns the reply's text lines.
    virtual std::vector<std::string> ExpandList(const std::string &name);
    // "VRFY name", 250 or 251; returns the reply's first text line.
    virtual std::string VerifyAddress(const std::string &name);

protected:
    void CollectAuthMechanisms();
    void LoginExchange();

private:
    void Greet();

    std::string m_username;
    std::string m_password;
    TAuthenticationType m_authenticationType = atNone;
    bool m_useEhlo = true;
    std::string m_heloName;
    std::string m_mailAgent;
    int m_dataEndTimeout = 0;
    std::vector<std::string> m_announcedAuthMechanisms;
    bool m_authenticated = false;
};
