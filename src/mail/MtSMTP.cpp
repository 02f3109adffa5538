#include "MtSMTP.h"

#include "AsciiText.h"
#include "MtCoderMIME.h"
#include "MtException.h"
#include "MtIOHandlerTLS.h"
#include "MtStack.h"
#include "MtTLSContext.h"

#include <algorithm>
#include <exception>

namespace {

// Lines written while it lives are held back by the system until the next
// line written without it; on every way out the switch is off again.
class HeldBackLines
{
public:
    explicit HeldBackLines(TMtTCPConnection &connection) : m_connection(connection)
    {
        m_connection.SetHoldBackLines(true);
    }
    ~HeldBackLines() { m_connection.SetHoldBackLines(false); }
    HeldBackLines(const HeldBackLines &) = delete;
    HeldBackLines &operator=(const HeldBackLines &) = delete;

private:
    TMtTCPConnection &m_connection;
};

// While it lives, both time limits of the connection are `timeoutMs` (when
// not 0); on every way out they are what they were.
class TimeoutsDuring
{
public:
    TimeoutsDuring(TMtTCPConnection &connection, int timeoutMs)
        : m_connection(connection), m_readTimeout(connection.ReadTimeout()),
          m_replyTimeout(connection.ReplyTimeout())
    {
        if (timeoutMs == 0)
            return;
        m_connection.SetReadTimeout(timeoutMs);
        m_connection.SetReplyTimeout(timeoutMs);
    }
    ~TimeoutsDuring()
    {
        m_connection.SetReadTimeout(m_readTimeout);
        m_connection.SetReplyTimeout(m_replyTimeout);
    }
    TimeoutsDuring(const TimeoutsDuring &) = delete;
    TimeoutsDuring &operator=(const TimeoutsDuring &) = delete;

private:
    TMtTCPConnection &m_connection;
    const int m_readTimeout;
    const int m_replyTimeout;
};

} // namespace

TMtSMTP::TMtSMTP()
{
    SetPort(25);
}

TMtSMTP::~TMtSMTP() = default;

void TMtSMTP::SetAuthenticationType(TAuthenticationType type)
{
    m_authenticationType = type;
    if (type != atNone)
        m_useEhlo = true;
}

void TMtSMTP::SetVerifyCertificate(bool on)
{
    if (on != m_verifyCertificate)
        m_tlsContext.reset();
    m_verifyCertificate = on;
}

void TMtSMTP::SetCAFile(const std::string &path)
{
    if (path != m_caFile)
        m_tlsContext.reset();
    m_caFile = path;
}

void TMtSMTP::SetUseEhlo(bool on)
{
    m_useEhlo = on;
    if (!on)
        m_authenticationType = atNone;
}

// --- Opening and closing -------------------------------------------------------

void TMtSMTP::OpenConnection(int timeoutMs)
{
    TMtMessageClient::OpenConnection(timeoutMs);
    try {
        if (m_security == secTLS)
            StartTLS();
        Greet();
    } catch (...) {
        // The session is given up with "QUIT" while the socket is still open.
        // The error that made us give up is the one reported; a "QUIT" that
        // cannot be written any more adds nothing to it.
        const std::exception_ptr failure = std::current_exception();
        try {
            CloseConnection();
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
}

// The greeting and the hello; with STARTTLS, the switch to TLS and the hello
// again. Nothing but "QUIT" follows in plain text when STARTTLS is missing
// or refused.
void TMtSMTP::Greet()
{
    ReadReply({220});
    Hello();
    if (m_security != secStartTLS)
        return;
    if (!m_startTLSOffered)
        throw EMtTLSError("the server does not offer STARTTLS");
    SendCommand("STARTTLS", 220);
    StartTLS();
    Hello();
}

void TMtSMTP::Hello()
{
    m_announcedAuthMechanisms.clear();
    m_startTLSOffered = false;
    const std::string name = m_heloName.empty() ? GStack()->LocalHostName() : m_heloName;
    if (m_useEhlo && SendCommand("EHLO " + name, -1) == 250) {
        CollectAuthMechanisms();
        m_startTLSOffered = AnnouncesExtension(LastReply(), "STARTTLS");
        return;
    }
    SendCommand("HELO " + name, 250);
}

std::unique_ptr<TMtIOHandler> TMtSMTP::NewIOHandler()
{
    return std::make_unique<TMtIOHandlerTLS>();
}

TMtIOHandlerTLS *TMtSMTP::TLSHandler() const
{
    return dynamic_cast<TMtIOHandlerTLS *>(IOHandler());
}

bool TMtSMTP::TLSActive() const
{
    const TMtIOHandlerTLS *handler = TLSHandler();
    return handler != nullptr && handler->TLSActive();
}

bool TMtSMTP::TLSResumed() const
{
    return TLSActive() && TLSHandler()->SessionResumed();
}

TMtTLSContext &TMtSMTP::TLSContext()
{
    if (!m_tlsContext)
        m_tlsContext = std::make_unique<TMtTLSContext>(m_verifyCertificate, m_caFile);
    return *m_tlsContext;
}

void TMtSMTP::StartTLS()
{
    TMtIOHandlerTLS *handler = TLSHandler();
    if (handler == nullptr)
        throw EMtTLSError("the connection's handler cannot speak TLS");
    TMtTLSContext &context = TLSContext();
    // What came in plain text after the server's answer is nothing the
    // server said over TLS: it is not taken as a reply.
    PendingInput().Clear();
    handler->StartTLS(context, Host(), ReadTimeout(), ReplyTimeout());
}

// EHLO reply lines such as "AUTH LOGIN PLAIN" or "AUTH=LOGIN" (the form of
// early servers) name the mechanisms:
//   auth-line = "AUTH" (SP / "=") mechanism *((SP / "=") mechanism)
void TMtSMTP::CollectAuthMechanisms()
{
    for (const std::string &text : LastReply().Text()) {
        const std::string line = UpperAscii(text);
        if (line.compare(0, 5, "AUTH ") != 0 && line.compare(0, 5, "AUTH=") != 0)
            continue;
        std::string rest = line.substr(5);
        std::replace(rest.begin(), rest.end(), '=', ' ');
        while (!rest.empty()) {
            const size_t blank = rest.find(' ');
            const std::string piece = rest.substr(0, blank);
            rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
            if (std::find(m_announcedAuthMechanisms.begin(), m_announcedAuthMechanisms.end(), piece) ==
                m_announcedAuthMechanisms.end())
                m_announcedAuthMechanisms.push_back(piece);
        }
    }
}

void TMtSMTP::CloseConnection()
{
    std::exception_ptr failure;
    if (IsConnected()) {
        try {
            WriteLine("QUIT");
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (TLSActive() && m_tlsContext && !failure)
        TLSHandler()->KeepSession(*m_tlsContext);
    TMtMessageClient::CloseConnection();
    m_authenticated = false;
    if (failure)
        std::rethrow_exception(failure);
}

// --- Authentication --------------------------------------------------------------

bool TMtSMTP::IsMechanismAvailable(TAuthenticationType type)
{
    const auto announced = [this](const char *mechanism) {
        return std::find(m_announcedAuthMechanisms.begin(), m_announcedAuthMechanisms.end(), mechanism) !=
               m_announcedAuthMechanisms.end();
    };
    if (type == atLogin)
        return announced("LOGIN");
    if (type == atLoginOrPlain)
        return announced("LOGIN") || announced("PLAIN");
    return false;
}

void TMtSMTP::RunAuthentication()
{
    if (m_authenticationType == atLogin ||
        (m_authenticationType == atLoginOrPlain && IsMechanismAvailable(atLogin)))
        LoginExchange();
    else if (m_authenticationType == atLoginOrPlain)
        PlainExchange();
    m_authenticated = true;
}

// The prompts of the server (Base64 of "Username:" and "Password:") are not
// looked at; the answers are the Base64 forms of the user name and password.
void TMtSMTP::LoginExchange()
{
    SendCommand("AUTH LOGIN", 334);
    SendCommand(EncodeBase64(m_username), 334);
    SendCommand(EncodeBase64(m_password), 235);
}

void TMtSMTP::PlainExchange()
{
    SendCommand("AUTH PLAIN " + EncodeBase64(std::string(1, '\0') + m_username + '\0' + m_password), 235);
}

// --- Mail transactions -----------------------------------------------------------

void TMtSMTP::Submit(TMtMessage &message)
{
    SendCommand("RSET", -1);
    if (m_authenticationType != atNone && IsMechanismAvailable(m_authenticationType) && !m_authenticated)
        RunAuthentication();
    SendCommand("MAIL FROM:<" + message.From.Address() + ">", 250);
    for (const TMtEMailAddressList *list : {&message.Recipients, &message.CCList, &message.BccList})
        for (int i = 0; i < list->Count(); ++i)
            SendCommand("RCPT TO:<" + list->Items(i).Address() + ">", {250, 251});
    SendCommand("DATA", 354);
    SendData(message);
}

void TMtSMTP::SendData(TMtMessage &message)
{
    // The whole text leaves in as few segments as the system likes; the
    // end-of-data line, written without holding back, releases it.
    WriteData(message);
    WriteLine(".");
    ReadDataEnd();
}

void TMtSMTP::WriteData(TMtMessage &message)
{
    message.ExtraHeaders.SetValue("X-Mailer", m_mailAgent);
    HeldBackLines held(*this);
    WriteMessage(message, false);
}

void TMtSMTP::ReadDataEnd()
{
    TimeoutsDuring endOfData(*this, m_dataEndTimeout);
    ReadReply({250});
}

std::vector<std::string> TMtSMTP::ExpandList(const std::string &name)
{
    SendCommand("EXPN " + name, {250, 251});
    return LastReply().Text();
}

std::string TMtSMTP::VerifyAddress(const std::string &name)
{
    SendCommand("VRFY " + name, {250, 251});
    const std::vector<std::string> &text = LastReply().Text();
    return text.empty() ? std::string() : text.front();
}
