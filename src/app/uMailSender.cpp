#include "uMailSender.h"

#include "AsciiText.h"
#include "CodePage.h"
#include "MessDlgs.h"
#include "MtException.h"
#include "MtSMTP.h"
#include "uRunMode.h"

#include <QString>

#include <algorithm>
#include <exception>

const char TranslitTable[33] = "ABWGDEVZIJKLMNOPRSTUFHCCSSA A UQ";

namespace {

const char *const kSendProblemText = "Проблем при изпращането на писмо.\r";
const char *const kNoClientText = "Пощенският клиент не е създаден.";
const char *const kFromName = "Дорвик";
const char *const kUserAgentLine = "User-Agent: Microsoft Outlook Express 6.00.2900.2180";
const char *const kStartTlsHint =
    "Сървърът изисква STARTTLS: задайте в настройките за поща security=starttls.";

// The connect limit of every session; replies are awaited without a limit.
constexpr int kConnectTimeoutMs = 1000;

// The least wait for the reply to the end of a mail's data in an unattended
// run (RFC 5321 4.5.3.2.6 gives the server 10 minutes).
constexpr int kDataEndTimeoutMs = 10 * 60 * 1000;

void ShowSendProblem(const std::string &message)
{
    ShowMessageBox(QString::fromUtf8(kSendProblemText) +
                   QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
}

// A server that wants STARTTLS first (530 and STARTTLS in its text) from a
// session in plain text: what to change is said after the server's words.
std::string WithStartTlsHint(const std::exception &error, TMtSecurity security)
{
    const auto *reply = dynamic_cast<const EMtProtocolReplyError *>(&error);
    std::string message = ExceptionMessage(error);
    if (reply != nullptr && reply->ReplyCode() == 530 && security == secNone &&
        UpperAscii(message).find("STARTTLS") != std::string::npos)
        message += kStartTlsHint;
    return message;
}

} // namespace

std::string Transliterate(const std::string &text)
{
    // In UTF-8 the capitals А (U+0410) to Я (U+042F) are D0 90 to D0 AF.
    const std::string upper = UpperCodePage(text);
    std::string result;
    result.reserve(upper.size());
    for (size_t i = 0; i < upper.size(); ++i) {
        const auto lead = static_cast<unsigned char>(upper[i]);
        const auto next = i + 1 < upper.size() ? static_cast<unsigned char>(upper[i + 1]) : 0;
        if (lead == 0xD0 && next >= 0x90 && next <= 0xAF) {
            result += TranslitTable[next - 0x90];
            ++i;
        } else {
            result += upper[i];
        }
    }
    return result;
}

void TAidMsgEventHandler::InitializeISO(TTransfer &transferHeader, char &headerEncoding, std::string &charSet)
{
    transferHeader = TTransfer::bit8;
    charSet = "utf-8";
    headerEncoding = 'B';
}

TMailSender::TMailSender(int port, const std::string &host, const std::string &sender, const std::string &recivers,
                         const std::string &userName, const std::string &password)
{
    try {
        m_smtp = std::make_unique<TMtSMTP>();
        m_message = std::make_unique<TMtMessage>();
        m_smtp->SetHost(host);
        m_smtp->SetPort(port);
        m_smtp->SetUsername(userName);
        m_smtp->SetPassword(password);
        SetAddresses(sender, recivers);
        m_message->Subject.clear();
        m_message->Body.clear();
        m_message->CharSet = "utf-8";
        m_message->AddRawHeader(kUserAgentLine);
        // The media type alone: the charset parameter comes from CharSet.
        m_message->ContentType = "text/html";
        m_message->OnInitializeISO = &TAidMsgEventHandler::InitializeISO;
    } catch (const std::exception &error) {
        ShowSendProblem(ExceptionMessage(error));
    }
}

std::unique_ptr<TMailSender> TMailSender::FromSettings(const TMailSettings &settings)
{
    auto sender = std::make_unique<TMailSender>(settings.port, settings.host, settings.sender, settings.recivers,
                                                settings.username, settings.password);
    sender->m_settings = settings;
    sender->UseSecurity(settings.security, settings.tlsVerify, settings.caFile);
    // Unattended, a server that stops answering or trickles its replies
    // cannot hold the run: each reply has the limit as a whole. The reply to
    // the end of a mail waits longer (10 minutes, or the limit when that is
    // longer): giving up there may mean a mail delivered and sent again.
    if (RunOptions.unattended && sender->m_smtp) {
        const int limit = RunOptions.timeoutSeconds * 1000;
        sender->m_smtp->SetReadTimeout(limit);
        sender->m_smtp->SetReplyTimeout(limit);
        sender->m_smtp->SetDataEndTimeout(std::max(limit, kDataEndTimeoutMs));
    }
    return sender;
}

TMailSender::~TMailSender()
{
    m_smtp.reset();
    m_message.reset();
}

void TMailSender::UseSecurity(TMtSecurity security, bool verifyCertificate, const std::string &caFile)
{
    if (!m_smtp)
        return;
    m_smtp->SetSecurity(security);
    m_smtp->SetVerifyCertificate(verifyCertificate);
    m_smtp->SetCAFile(caFile);
    m_smtp->SetAuthenticationType(security != secNone && !m_smtp->Username().empty() ? atLoginOrPlain : atNone);
}

void TMailSender::SetAddresses(const std::string &sender, const std::string &recivers)
{
    if (!m_message)
        return;
    m_message->From.SetName(kFromName);
    m_message->From.SetAddress(sender);
    m_message->Recipients.SetAddressesText(recivers);
}

void TMailSender::SetContent(const std::string &body, const std::string &subject)
{
    if (!m_message)
        return;
    m_message->SetBodyText(body);
    m_message->Subject = Transliterate(subject);
}

bool TMailSender::SendMail(const std::string &, const std::string &body, const std::string &subject)
{
    SetContent(body, subject);
    return Send();
}

bool TMailSender::Send()
{
    m_lastError.clear();
    if (!m_smtp || !m_message) {
        // Made without its client: nothing can be sent, and the mail stays
        // waiting.
        m_lastError = kNoClientText;
        ShowSendProblem(m_lastError);
        return false;
    }
    bool result = true;
    try {
        m_smtp->OpenConnection(kConnectTimeoutMs);
        m_smtp->Submit(*m_message);
    } catch (const std::exception &error) {
        result = false;
        m_lastError = WithStartTlsHint(error, m_smtp->Security());
        ShowSendProblem(m_lastError);
    }
    if (m_smtp->IsConnected()) {
        try {
            m_smtp->CloseConnection();
        } catch (const std::exception &) {
            // The socket is closed all the same. A "QUIT" that cannot be
            // written changes nothing for the mail: after the 250 to its end
            // the server has it, and it must be marked as sent, not sent again
            // by the next run; after a failure the box has said why already.
        }
    }
    return result;
}

std::string TMailSender::GetRecipients() const
{
    return m_message ? m_message->Recipients.AddressesText() : std::string();
}

std::string TMailSender::GetSenderAddress() const
{
    return m_message ? m_message->From.Address() : std::string();
}
