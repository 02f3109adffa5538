// The message writer: turns a TMtMessage into message text on the connection,
// line by line with WriteLine. The SMTP client derives from it.
#pragma once

#include "MtMessage.h"
#include "MtTCPClient.h"

class TMtMessageClient : public TMtTCPClient
{
public:
    TMtMessageClient() = default;

    // The header block, an empty line and (unless headersOnly) the body. With
    // NoEncode set: the raw header lines, an empty line and the body lines as
    // they are.
    virtual void WriteMessage(const TMtMessage &message, bool headersOnly = false);
    // The lines of the message's header block.
    virtual void WriteHeader(const TMtMessage &message);
    // The body of a message without parts: its lines with leading dots
    // doubled, quoted-printable first when a line is too long for SMTP
    // (TMtMessage::BodyQuotedPrintable).
    virtual void WriteBody(const TMtMessage &message);

protected:
    // Each body line, with one more "." in front of a line that begins with ".".
    void WriteBodyLines(const TMtMessage &message);
    void WriteBodyLine(const std::string &line);
};
