// Mails carried one after another by one open SMTP session. When the
// server's EHLO reply announced PIPELINING (RFC 2920), each mail's RSET,
// MAIL FROM, every RCPT TO and DATA leave as one group, and their replies are
// read after it, in order; otherwise the session's own Submit runs, one
// command at a time. Each reply is checked against the codes its command
// accepts, and a refusal fails its mail only: the next mail begins with
// RSET on the same session. One case cannot be told to the server: a
// recipient refused while the DATA of the same group was taken; ending that
// mail's data would deliver it, so the connection is dropped instead, and
// the session is over. So it is after a 421 to any command of a group: the
// server closes, and the mail fails with its words.
#pragma once

#include "MtMessage.h"
#include "MtSMTP.h"

#include <string>
#include <vector>

class TMtSMTPPipeline
{
public:
    // On a session that OpenConnection has just opened: its last reply is
    // the one to EHLO (or HELO), whose lines tell whether it pipelines.
    explicit TMtSMTPPipeline(TMtSMTP &smtp);

    bool Pipelining() const { return m_pipelining; }
    // One mail: its transaction and its text, up to the 250 to ".". A
    // refusal raises EMtProtocolReplyError with the refusing reply; any other
    // error is the connection's. With `next` (pipelining only), the group of
    // the mail that follows, made of next's envelope, leaves with this mail's
    // end-of-data line in one segment, so that in a run of mails each costs
    // one round trip; the next Submit on this session must then be that
    // mail's, also when this one fails with a refusal.
    void Submit(TMtMessage &message, const TMtMessage *next = nullptr);

private:
    // One command of a group and the codes it accepts (none: any).
    struct TGroupCommand
    {
        std::string line;
        std::vector<int> accepted;
    };
    using TGroup = std::vector<TGroupCommand>;

    static TGroup Group(const TMtMessage &message);
    // Writes the group, every line but the last held back.
    void WriteGroup(const TGroup &group);
    // Reads the group's replies; the first refusal is raised once all are
    // read.
    void ReadGroup(const TGroup &group);

    TMtSMTP &m_smtp;
    bool m_pipelining = false;
    TGroup m_pending; // a group written whose replies are not read yet
};
