#include "MtSMTPPipeline.h"

#include "MtException.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kServiceClosing = 421;

// One command of a group and the codes it accepts (none: any).
struct TGroupCommand
{
    std::string line;
    std::vector<int> accepted;
};

} // namespace

TMtSMTPPipeline::TMtSMTPPipeline(TMtSMTP &smtp)
    : m_smtp(smtp), m_pipelining(AnnouncesExtension(smtp.LastReply(), "PIPELINING"))
{
}

void TMtSMTPPipeline::Submit(TMtMessage &message)
{
    if (!m_pipelining) {
        m_smtp.Submit(message);
        return;
    }
    if (m_smtp.AuthenticationType() != atNone && m_smtp.IsMechanismAvailable(m_smtp.AuthenticationType()) &&
        !m_smtp.Authenticated())
        m_smtp.RunAuthentication();
    SubmitGroup(message);
    m_smtp.SendData(message);
}

void TMtSMTPPipeline::SubmitGroup(TMtMessage &message)
{
    std::vector<TGroupCommand> group;
    group.push_back({"RSET", {}});
    group.push_back({"MAIL FROM:<" + message.From.Address() + ">", {250}});
    for (const TMtEMailAddressList *list : {&message.Recipients, &message.CCList, &message.BccList})
        for (int i = 0; i < list->Count(); ++i)
            group.push_back({"RCPT TO:<" + list->Items(i).Address() + ">", {250, 251}});
    group.push_back({"DATA", {354}});

    // Every line but the last held back: the group leaves in one segment.
    m_smtp.SetHoldBackLines(true);
    try {
        for (size_t i = 0; i + 1 < group.size(); ++i)
            m_smtp.WriteLine(group[i].line);
    } catch (...) {
        m_smtp.SetHoldBackLines(false);
        throw;
    }
    m_smtp.SetHoldBackLines(false);
    m_smtp.WriteLine(group.back().line);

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
