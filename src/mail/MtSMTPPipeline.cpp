#include "MtSMTPPipeline.h"

#include "MtException.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kServiceClosing = 421;

// Lines written while it lives are held back by the system; on every way
// out the switch is off again.
class HeldLines
{
public:
    explicit HeldLines(TMtSMTP &smtp) : m_smtp(smtp) { m_smtp.SetHoldBackLines(true); }
    ~HeldLines() { m_smtp.SetHoldBackLines(false); }
    HeldLines(const HeldLines &) = delete;
    HeldLines &operator=(const HeldLines &) = delete;

private:
    TMtSMTP &m_smtp;
};

} // namespace

TMtSMTPPipeline::TMtSMTPPipeline(TMtSMTP &smtp)
    : m_smtp(smtp), m_pipelining(AnnouncesExtension(smtp.LastReply(), "PIPELINING"))
{
}

void TMtSMTPPipeline::Submit(TMtMessage &message, const TMtMessage *next)
{
    if (!m_pipelining) {
        m_smtp.Submit(message);
        return;
    }
    if (m_pending.empty()) {
        if (m_smtp.AuthenticationType() != atNone && m_smtp.IsMechanismAvailable(m_smtp.AuthenticationType()) &&
            !m_smtp.Authenticated())
            m_smtp.RunAuthentication();
        m_pending = Group(message);
        WriteGroup(m_pending);
    }
    const TGroup group = std::move(m_pending);
    m_pending.clear();
    ReadGroup(group);
    m_smtp.WriteData(message);
    if (next) {
        {
            HeldLines held(m_smtp);
            m_smtp.WriteLine(".");
        }
        m_pending = Group(*next);
        WriteGroup(m_pending);
    } else {
        m_smtp.WriteLine(".");
    }
    m_smtp.ReadDataEnd();
}

TMtSMTPPipeline::TGroup TMtSMTPPipeline::Group(const TMtMessage &message)
{
    TGroup group;
    group.push_back({"RSET", {}});
    group.push_back({"MAIL FROM:<" + message.From.Address() + ">", {250}});
    for (const TMtEMailAddressList *list : {&message.Recipients, &message.CCList, &message.BccList})
        for (int i = 0; i < list->Count(); ++i)
            group.push_back({"RCPT TO:<" + list->Items(i).Address() + ">", {250, 251}});
    group.push_back({"DATA", {354}});
    return group;
}

void TMtSMTPPipeline::WriteGroup(const TGroup &group)
{
    // The last line, written without holding back, releases the group in
    // one segment.
    {
        HeldLines held(m_smtp);
        for (size_t i = 0; i + 1 < group.size(); ++i)
            m_smtp.WriteLine(group[i].line);
    }
    m_smtp.WriteLine(group.back().line);
}

void TMtSMTPPipeline::ReadGroup(const TGroup &group)
{
    std::optional<EMtProtocolReplyError> refusal;
    for (const TGroupCommand &command : group) {
        const int code = m_smtp.ReadReply({});
        // The server closes the session: no more replies will come.
        if (code == kServiceClosing) {
            m_smtp.DropSocket();
            m_smtp.ThrowReplyError();
        }
        if (refusal || command.accepted.empty())
            continue;
        if (std::find(command.accepted.begin(), command.accepted.end(), code) == command.accepted.end())
            refusal.emplace(code, m_smtp.ReplyErrorText());
    }
    if (!refusal)
        return;
    // The data was taken although the mail is refused: only dropping the
    // connection keeps the server from delivering it.
    if (m_smtp.LastReply().NumericCode() == 354)
        m_smtp.DropSocket();
    throw *refusal;
}
