/*
 * Builds the header block of a mail message from its fields and formats its Date line. Calendar
 * arithmetic turns a date into days since 1970 to get the weekday, and the local zone supplies the
 * offset. FormatMessageDate joins these with English names from fixed tables. TMtMessage keeps the
 * fields, body lines and encoding. BuildHeaderList copies RawHeaders, sets each known field from
 * the message on that copy, then appends ExtraHeaders. BodyQuotedPrintable is the single test that
 * both the header block and the body writer use to choose the body's form.
 */
#include "MtMessage.h"

#include "TextLines.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const char *const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, long long m, long long d)
{
    // Counting the year from March puts the leap day at the year's end, so the day of year needs
    // no leap test; January and February belong to the previous year here.
    y -= m <= 2;
    // Eras of 400 years repeat exactly every 146097 days, and subtracting 399 makes the division
    // round down for negative years. Trace for 1970-01-01: y becomes 1969, era is 4, yoe is 369,
    // doy is 306 and doe is 135080, so 4*146097+135080-719468 gives 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int PositiveModulo(long long value, int divisor)
{
    // In C++ the result of % keeps the sign of the dividend, so adding the divisor once brings it
    // into 0..divisor-1. For example, value -3 with divisor 7 gives 4.
    return static_cast<int>(((value % divisor) + divisor) % divisor);
}

// NewsGroups items separated by commas; an item holding a space, a control
// character, a comma or a double quote is enclosed in double quotes with
// inner double quotes doubled. A list of one empty item gives "\"\"" (an
// empty item among others is written as it is, empty).
std::string NewsGroupsText(const std::vector<std::string> &groups)
{
    if (groups.size() == 1 && groups[0].empty())
        return "\"\"";
    std::string out;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i > 0)
            out += ',';
        const std::string &item = groups[i];
        bool quote = false;
        // Bytes of 128 and above are not quoted, because the unsigned cast makes them large. For
        // example, {"a b","c"} gives "\"a b\",c".
        for (char c : item)
            if (static_cast<unsigned char>(c) <= 32 || c == ',' || c == '"')
                quote = true;
        if (!quote) {
            out += item;
            continue;
        }
        out += '"';
        for (char c : item) {
            // Each inner quote is written twice, so a"b becomes "a""b".
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

} // namespace

// std::tm counts years from 1900 and months from 0, so both are shifted to calendar values. The
// weekday and the zone are dropped.
TMtDateTime TMtDateTime::FromLocalTime(const std::tm &tm)
{
    TMtDateTime d;
    d.Year = tm.tm_year + 1900;
    d.Month = tm.tm_mon + 1;
    d.Day = tm.tm_mday;
    d.Hour = tm.tm_hour;
    d.Minute = tm.tm_min;
    d.Second = tm.tm_sec;
    return d;
}

int LocalUtcOffset(std::time_t moment)
{
    std::tm local{};
    // A tm_isdst below zero means the zone's daylight state is unknown, and it is treated like a
    // failed conversion. tm_gmtoff is in seconds east of UTC, so 7200 gives 120 minutes.
    if (localtime_r(&moment, &local) == nullptr || local.tm_isdst < 0)
        throw EMtFailedToRetreiveTimeZoneInfo();
    return static_cast<int>(local.tm_gmtoff / 60);
}

int LocalUtcOffset()
{
    return LocalUtcOffset(std::time(nullptr));
}

std::string FormatUtcOffset(int offsetMinutes)
{
    // The hours are kept to two digits by % 100. For example, -90 gives "-0130" and 330 gives
    // "+0530".
    const int magnitude = std::abs(offsetMinutes);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%c%02d%02d", offsetMinutes >= 0 ? '+' : '-',
                  magnitude / 60 % 100, magnitude % 60);
    return buffer;
}

std::string FormatMessageDate(const TMtDateTime &date, int offsetMinutes)
{
    const long long days = DaysFromCivil(date.Year, date.Month, date.Day);
    // Day 0 plus 4 is index 4, which is "Thu" in kDayNames.
    const int weekday = PositiveModulo(days + 4, 7); // 1970-01-01 was a Thursday
    // Keeps the index in 0..11 for any Month value.
    const int month = PositiveModulo(date.Month - 1LL, 12);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %d %02d:%02d:%02d %s", kDayNames[weekday], date.Day,
                  kMonthNames[month], date.Year, date.Hour, date.Minute, date.Second,
                  FormatUtcOffset(offsetMinutes).c_str());
    return buffer;
}

// The offset is the one in force now, not the one at the given date.
std::string FormatMessageDate(const TMtDateTime &date)
{
    return FormatMessageDate(date, LocalUtcOffset());
}

TMtMessage::TMtMessage()
{
    // Clear leaves NoEncode, OnInitializeISO and the encoding as they are, so the constructor sets
    // the encoding itself.
    Clear();
    SetEncoding(meMIME);
}

void TMtMessage::Clear()
{
    Subject.clear();
    Organization.clear();
    References.clear();
    ContentType.clear();
    CharSet.clear();
    ContentTransferEncoding.clear();
    ContentDisposition.clear();
    From = TMtEMailAddressItem();
    Sender = TMtEMailAddressItem();
    ReceiptRecipient = TMtEMailAddressItem();
    Recipients.Clear();
    CCList.Clear();
    BccList.Clear();
    ReplyTo.Clear();
    NewsGroups.clear();
    RawHeaders.Clear();
    ExtraHeaders.Clear();
    Priority = mpNormal;
    Date = TMtDateTime();
    Body.clear();
}

void TMtMessage::SetEncoding(TMtMessageEncoding encoding)
{
    m_encoding = encoding;
    // AttachmentEncoding follows the encoding: meUU gives "UUE" and every other value gives
    // "MIME".
    m_attachmentEncoding = encoding == meUU ? "UUE" : "MIME";
}

void TMtMessage::SetBodyText(const std::string &text)
{
    Body = SplitTextLines(text);
}

bool TMtMessage::BodyQuotedPrintable() const
{
    // Only a MIME message can declare quoted-printable, so under any other encoding lines always
    // leave as they are.
    if (m_encoding != meMIME)
        return false;
    return std::any_of(Body.begin(), Body.end(), [](const std::string &line) {
        // A line of 998 octets that starts with "." counts as 999 and forces quoted-printable.
        const size_t doubledDot = !line.empty() && line[0] == '.' ? 1 : 0;
        return line.size() + doubledDot > MaxLineOctets;
    });
}

std::unique_ptr<TMtHeaderList> TMtMessage::BuildHeaderList() const
{
    // The Content-Type value of this header block; ContentType keeps what the
    // application set.
    std::string contentType = ContentType;
    // With ContentType "text/plain" and CharSet "utf-8", the value is
    // "text/plain;\r\n\tcharset=\"utf-8\"", folded onto a second line. With no ContentType, the
    // charset parameter stands alone.
    if (m_encoding == meMIME && !CharSet.empty()) {
        const std::string charsetParam = "charset=\"" + CharSet + "\"";
        contentType = ContentType.empty() ? charsetParam : ContentType + ";\r\n\t" + charsetParam;
    }

    TMtHeaderCharset iso = ChooseHeaderCharset();
    // The callback may replace the chosen transfer, letter and charset before any field is encoded
    // with them.
    if (OnInitializeISO)
        OnInitializeISO(iso.Transfer, iso.Letter, iso.CharSet);

    // The date first: a zone the system cannot report fails the block before
    // anything else is built.
    std::string date;
    if (Date.IsZero()) {
        // A single localtime_r call gives both the time and its offset, so the two cannot disagree
        // around a zone change.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (localtime_r(&now, &local) == nullptr || local.tm_isdst < 0)
            throw EMtFailedToRetreiveTimeZoneInfo();
        date = FormatMessageDate(TMtDateTime::FromLocalTime(local), static_cast<int>(local.tm_gmtoff / 60));
    } else {
        date = FormatMessageDate(Date);
    }

    auto list = std::make_unique<TMtHeaderList>();
    // The raw lines are copied first, and every field below is set on that copy.
    list->Assign(RawHeaders);

    // An item with neither name nor address renders empty: the field is left out.
    list->SetValue("From", FormatAddressForHeader(From, iso.Letter, iso.Transfer, iso.CharSet));
    list->SetValue("Subject", EncodeHeaderValue(Subject, "", iso.Letter, iso.Transfer, iso.CharSet));
    list->SetValue("To", FormatAddressListForHeader(Recipients, iso.Letter, iso.Transfer, iso.CharSet));
    list->SetValue("Cc", FormatAddressListForHeader(CCList, iso.Letter, iso.Transfer, iso.CharSet));
    list->SetValue("Newsgroups", NewsGroupsText(NewsGroups));
    if (m_encoding == meMIME) {
        list->SetValue("Content-Type", contentType);
        // Quoted-printable overrides ContentTransferEncoding, and MIME-Version is added only in
        // this case.
        if (BodyQuotedPrintable()) {
            list->SetValue("MIME-Version", "1.0");
            list->SetValue("Content-Transfer-Encoding", "quoted-printable");
        } else {
            list->SetValue("Content-Transfer-Encoding", ContentTransferEncoding);
        }
    }
    // Sender is written as its Text, without the header-charset encoding that the other addresses
    // get.
    list->SetValue("Sender", Sender.Text());
    list->SetValue("Reply-To", FormatAddressListForHeader(ReplyTo, iso.Letter, iso.Transfer, iso.CharSet));
    list->SetValue("Organization", EncodeHeaderValue(Organization, "", iso.Letter, iso.Transfer, iso.CharSet));
    list->SetValue("Disposition-Notification-To", FormatAddressForHeader(ReceiptRecipient, iso.Letter, iso.Transfer, iso.CharSet));
    list->SetValue("References", References);
    list->SetValue("Date", date);
    // Priority counts from 0 and the field counts from 1: mpHighest gives "1" and mpNormal gives
    // "3".
    list->SetValue("X-Priority", std::to_string(static_cast<int>(Priority) + 1));
    list->SetValue("X-Library", "Dorvik Mail 1.00");

    // ExtraHeaders come after every built field, so a value the SMTP client sets there, such as
    // X-Mailer, appears at the end.
    list->AddStrings(ExtraHeaders);
    return list;
}
