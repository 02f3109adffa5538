#include "uDeliveryWorkers.h"

#include "MtException.h"
#include "MtSMTP.h"
#include "MtSMTPPipeline.h"
#include "SysException.h"
#include "uMailSender.h"

#include <memory>

namespace {

constexpr int kConnectTimeoutMs = 1000;
// The server closes the session: the mail fails, and so does the session.
constexpr int kServiceClosing = 421;

const char *const kNoClientText = "Пощенският клиент не е създаден.";

// One session's life on its thread: open on demand, carry mails, end with
// QUIT after `mailsPerSession` of them, or drop when the connection failed.
class TWorkerSession
{
public:
    explicit TWorkerSession(const TMailSettings &settings)
        : m_sender(TMailSender::FromSettings(settings)), m_mailsPerSession(settings.mailsPerSession)
    {
    }
    ~TWorkerSession() { End(); }
    TWorkerSession(const TWorkerSession &) = delete;
    TWorkerSession &operator=(const TWorkerSession &) = delete;

    // Whether the session can carry two more mails: the one to send and one
    // after it, whose commands may then follow this one's data.
    bool RoomForTwo() const { return (m_pipeline ? m_carried : 0) + 2 <= m_mailsPerSession; }

    // Sends one mail; with nextFollows the next mail's commands leave with
    // this one's end (RoomForTwo must hold), and the next Send must be that
    // mail's.
    TDeliveryResult Send(const TQueuedMail &mail, bool nextFollows)
    {
        TDeliveryResult result;
        result.id = mail.id;
        TMtSMTP *smtp = m_sender->SMTP();
        if (!smtp || !m_sender->Message()) {
            result.error = kNoClientText;
            return result;
        }
        try {
            if (m_pipeline && m_carried >= m_mailsPerSession)
                End();
            if (!m_pipeline) {
                smtp->OpenConnection(kConnectTimeoutMs);
                m_pipeline = std::make_unique<TMtSMTPPipeline>(*smtp);
                m_carried = 0;
            }
            m_sender->SetContent(mail.body, mail.subject);
            ++m_carried;
            // Every mail of a run has one envelope: this message's stands
            // for the next one's too.
            m_pipeline->Submit(*m_sender->Message(), nextFollows ? m_sender->Message() : nullptr);
            result.sent = true;
            result.sender = m_sender->GetSenderAddress();
            result.recipients = m_sender->GetRecipients();
        } catch (const std::exception &error) {
            result.error = ExceptionMessage(error);
            // A refusal leaves the session as it was; anything else ends it.
            const auto *refusal = dynamic_cast<const EMtProtocolReplyError *>(&error);
            if (!refusal || refusal->ReplyCode() == kServiceClosing || !smtp->IsConnected())
                Drop();
        }
        return result;
    }

private:
    // QUIT and the socket closed.
    void End()
    {
        m_pipeline.reset();
        TMtSMTP *smtp = m_sender->SMTP();
        if (smtp && smtp->IsConnected()) {
            try {
                smtp->CloseConnection();
            } catch (const std::exception &) {
                // The socket is closed all the same; every mail of the
                // session has its answer already.
            }
        }
    }
    // The socket closed without a word: the connection cannot carry one.
    void Drop()
    {
        m_pipeline.reset();
        if (TMtSMTP *smtp = m_sender->SMTP())
            smtp->DropSocket();
    }

    std::unique_ptr<TMailSender> m_sender;
    const int m_mailsPerSession;
    std::unique_ptr<TMtSMTPPipeline> m_pipeline; // while a session is open
    int m_carried = 0;
};

} // namespace

TDeliveryWorkers::TDeliveryWorkers(const TMailSettings &settings)
    : m_settings(settings), m_capacity(2 * settings.sessions), m_mails(static_cast<size_t>(2 * settings.sessions)),
      m_finished(static_cast<size_t>(2 * settings.sessions))
{
    for (int i = 0; i < settings.sessions; ++i)
        m_threads.emplace_back([this] { Work(); });
}

TDeliveryWorkers::~TDeliveryWorkers()
{
    // Mails not started yet are not started; those in a session end there.
    // Their results find room (there are never more than Capacity()), and
    // are dropped with the queue.
    m_mails.Close();
    while (m_mails.PopFor(std::chrono::milliseconds(0))) {
    }
    for (std::thread &thread : m_threads)
        thread.join();
}

void TDeliveryWorkers::Send(TQueuedMail mail)
{
    m_mails.Push(std::move(mail));
}

std::optional<TDeliveryResult> TDeliveryWorkers::Finished(std::chrono::milliseconds limit)
{
    return m_finished.PopFor(limit);
}

void TDeliveryWorkers::Work()
{
    TWorkerSession session(m_settings);
    std::optional<TQueuedMail> mail = m_mails.Pop();
    while (mail) {
        // A mail waiting already goes with this one's end, when the session
        // has room for it.
        std::optional<TQueuedMail> next;
        if (session.RoomForTwo())
            next = m_mails.PopFor(std::chrono::milliseconds(0));
        m_finished.Push(session.Send(*mail, next.has_value()));
        mail = next ? std::move(next) : m_mails.Pop();
    }
}
