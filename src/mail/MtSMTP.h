// The SMTP client: one session is a TCP connection opened within a time
// limit, the server's greeting and "EHLO" (or "HELO"); in it, any number of
// mail transactions (Submit); closing sends "QUIT" without waiting for the
// answer. Authentication is the AUTH extension with the mechanism LOGIN, or
// LOGIN and else PLAIN. A session may be protected by TLS: switched on by
// STARTTLS after the first EHLO, or from the first byte (MtIOHandlerTLS).
#pragma once

#include "MtMessageClient.h"

#include <memory>
#include <string>
#include <vector>

class TMtIOHandlerTLS;
class TMtTLSContext;

// atLoginOrPlain: LOGIN when the server offers it, else PLAIN (RFC 4616).
enum TAuthenticationType { atNone, atLogin, atLoginOrPlain };

// How a session is protected. secNone: plain text all the way. secStartTLS:
// after the first EHLO "STARTTLS" and the handshake, then EHLO again; a
// server that does not offer STARTTLS, or refuses it, fails the opening and
// nothing else is said in plain text but "QUIT". secTLS: the handshake right
// after the connect, before the greeting.
enum TMtSecurity { secNone, secStartTLS, secTLS };

class TMtSMTP : public TMtMessageClient
{
public:
    TMtSMTP();
    ~TMtSMTP() override;

    // --- Settings ---
    const std::string &Username() const { return m_username; }
    void SetUsername(const std::string &name) { m_username = name; }
    const std::string &Password() const { return m_password; }
    void SetPassword(const std::string &password) { m_password = password; }
    // Any type but atNone also switches UseEhlo on: only an EHLO reply
    // announces mechanisms.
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

    // --- TLS ---
    // secNone (the default), secStartTLS or secTLS. A handshake, like one
    // reply, has ReadTimeout for each wait and ReplyTimeout as a whole.
    TMtSecurity Security() const { return m_security; }
    void SetSecurity(TMtSecurity security) { m_security = security; }
    // True (the default): the server's certificate must lead to a trusted
    // certificate and name Host. False: neither is checked.
    bool VerifyCertificate() const { return m_verifyCertificate; }
    void SetVerifyCertificate(bool on);
    // A PEM file of trusted certificates used instead of the system's store;
    // empty (the default) for the store.
    const std::string &CAFile() const { return m_caFile; }
    void SetCAFile(const std::string &path);

    // --- Session state ---
    // The mechanisms of the last EHLO reply, upper case, each once.
    const std::vector<std::string> &AnnouncedAuthMechanisms() const { return m_announcedAuthMechanisms; }
    bool Authenticated() const { return m_authenticated; }
    // The last EHLO reply offered STARTTLS.
    bool StartTLSOffered() const { return m_startTLSOffered; }
    // The session's bytes go through TLS.
    bool TLSActive() const;
    // Its handshake resumed the TLS session of an earlier one with the same
    // server (each session closed by CloseConnection leaves its TLS session
    // for the next).
    bool TLSResumed() const;

    // --- Operations ---
    // Connects within timeoutMs, then (secTLS) the handshake, the greeting
    // (220) and EHLO, falling back to HELO when EHLO is off or not answered
    // 250; with secStartTLS then STARTTLS, the handshake and EHLO again. Any
    // failure after the connect closes the session (with "QUIT" while the
    // socket is open) before it is raised.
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
    // The parts of SendData: the text held back, without the end-of-data
    // line; and, once "." is written, the 250 to it, awaited with
    // DataEndTimeout (a refusal raises EMtProtocolReplyError).
    void WriteData(TMtMessage &message);
    void ReadDataEnd();
    // "EXPN name", 250 or 251; returns the reply's text lines.
    virtual std::vector<std::string> ExpandList(const std::string &name);
    // "VRFY name", 250 or 251; returns the reply's first text line.
    virtual std::string VerifyAddress(const std::string &name);

protected:
    void CollectAuthMechanisms();
    void LoginExchange();
    // "AUTH PLAIN" with the initial response: Base64 of NUL, the user name,
    // NUL and the password; 235.
    void PlainExchange();
    // A handler that can switch TLS on, plain until it does.
    std::unique_ptr<TMtIOHandler> NewIOHandler() override;

private:
    void Greet();
    // EHLO, or HELO when EHLO is off or not answered 250; the mechanisms and
    // STARTTLS are taken from this reply alone.
    void Hello();
    // The handshake on the open connection, for Host.
    void StartTLS();
    TMtTLSContext &TLSContext();
    TMtIOHandlerTLS *TLSHandler() const;

    std::string m_username;
    std::string m_password;
    TAuthenticationType m_authenticationType = atNone;
    bool m_useEhlo = true;
    std::string m_heloName;
    std::string m_mailAgent;
    int m_dataEndTimeout = 0;
    TMtSecurity m_security = secNone;
    bool m_verifyCertificate = true;
    std::string m_caFile;
    std::unique_ptr<TMtTLSContext> m_tlsContext; // made at the first handshake
    std::vector<std::string> m_announcedAuthMechanisms;
    bool m_startTLSOffered = false;
    bool m_authenticated = false;
};
