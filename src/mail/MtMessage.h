// One e-mail message: header fields, body lines, raw and extra header lines,
// and the header block built from them.
#pragma once

#include "MtCoderHeader.h"
#include "MtEMailAddress.h"
#include "MtException.h"
#include "MtHeaderList.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

// Building a message that its encoding cannot carry.
class EMtMessageException : public EMtException
{
public:
    using EMtException::EMtException;
};

// The system cannot report its time zone.
class EMtFailedToRetreiveTimeZoneInfo : public EMtException
{
public:
    EMtFailedToRetreiveTimeZoneInfo()
        : EMtException("Failed attempting to retrieve time zone information.") {}
};

// A local date and time without zone; all zero is the zero value.
struct TMtDateTime
{
    int Year = 0;
    int Month = 0;  // 1..12
    int Day = 0;    // 1..31
    int Hour = 0;   // 0..23
    int Minute = 0;
    int Second = 0;

    bool IsZero() const
    {
        return Year == 0 && Month == 0 && Day == 0 && Hour == 0 && Minute == 0 && Second == 0;
    }
    // The local date and time of a moment.
    static TMtDateTime FromLocalTime(const std::tm &tm);
};

// The offset of local time from UTC in minutes at `moment` (east positive),
// standard or daylight time as the system's zone has it there.
// EMtFailedToRetreiveTimeZoneInfo when the system cannot tell.
int LocalUtcOffset(std::time_t moment);
// The offset now.
int LocalUtcOffset();

// "+hhmm" or "-hhmm".
std::string FormatUtcOffset(int offsetMinutes);

// "Fri, 1 Mar 2024 09:05:03 +0200": English names whatever the locale, the
// date and time given, the local offset of the moment of writing.
std::string FormatMessageDate(const TMtDateTime &date);
// The same with the offset given.
std::string FormatMessageDate(const TMtDateTime &date, int offsetMinutes);

enum TMtMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };
enum TMtMessageEncoding { meMIME, meUU };

class TMtMessage
{
public:
    TMtMessage();

    // Empties every header field, Priority normal, Date zero, then the body.
    void Clear();

    // --- Fields ---
    std::vector<std::string> Body;
    TMtEMailAddressItem From;
    TMtEMailAddressList Recipients;
    TMtEMailAddressList CCList;
    TMtEMailAddressList BccList;
    TMtEMailAddressList ReplyTo;
    TMtEMailAddressItem Sender;
    TMtEMailAddressItem ReceiptRecipient;
    std::string Subject;
    std::string Organization;
    std::string References;
    std::vector<std::string> NewsGroups;
    std::string ContentType;
    std::string CharSet;
    std::string ContentTransferEncoding;
    std::string ContentDisposition;
    TMtDateTime Date;
    TMtMessagePriority Priority = mpNormal;
    TMtHeaderList RawHeaders;
    TMtHeaderList ExtraHeaders;
    bool NoEncode = false;
    TMtInitializeIsoEvent OnInitializeISO;

    // True while Date is zero: the header then carries the time it is built.
    bool UseNowForDate() const { return Date.IsZero(); }
    // Sets Date to zero, so that UseNowForDate holds.
    void ResetDate() { Date = TMtDateTime(); }

    TMtMessageEncoding Encoding() const { return m_encoding; }
    void SetEncoding(TMtMessageEncoding encoding);
    const std::string &AttachmentEncoding() const { return m_attachmentEncoding; }

    // Body lines from text: cut at every CR LF, CR or LF; a NUL ends the
    // text; a line break at the very end adds no empty line.
    void SetBodyText(const std::string &text);

    // Appends a whole header line ("Name: value") unchanged to RawHeaders.
    void AddRawHeader(const std::string &line) { RawHeaders.Add(line); }

    // A new list holding the header block's lines.
    std::unique_ptr<TMtHeaderList> BuildHeaderList() const;

    // The longest line SMTP carries: 1000 octets with its CR LF (RFC 5321,
    // 4.5.3.1.6).
    static constexpr size_t MaxLineOctets = 998;
    // True when a body line would be longer than MaxLineOctets on the wire (a
    // leading "." is doubled there). Servers refuse such a mail, so a MIME
    // message then carries its body quoted-printable, with "MIME-Version" and
    // "Content-Transfer-Encoding" fields saying so; every other body is
    // written as it is.
    bool BodyQuotedPrintable() const;

private:
    TMtMessageEncoding m_encoding = meMIME;
    std::string m_attachmentEncoding = "MIME";
};
