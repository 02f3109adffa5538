// The message: body lines from text, the date with the local offset, and the
// header block built from the fields.
#include "MsgTestSupport.h"
#include "MtMessage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// One table row: the text passed to SetBodyText and the body lines it must yield.
struct BodyCase
{
    std::string text;
    Lines lines;
};

// Lets gtest name each case by its input text, via CaseLabel, in failure output.
void PrintTo(const BodyCase &c, std::ostream *os)
{
    *os << CaseLabel(c.text);
}

class BodyTextTable : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyTextTable, CutsTheTextIntoBodyLines)
{
    TMtMessage message;
    message.SetBodyText(GetParam().text);
    // Body is compared as a whole vector, so an extra empty line at the end fails the case just as
    // a wrong line does.
    EXPECT_EQ(message.Body, GetParam().lines);
}

// CRLF, a lone CR and a lone LF each end a line, and a break at the very end adds no empty last
// line. "\n\r" counts as two breaks, so "a\n\rb" gives "a", "" and "b". The nine-byte string keeps
// its NUL only because of the explicit length; the expected {"a", "b"} shows that the text stops
// at the NUL, losing both "c" and "d". Leading dots stay as written, and multi-byte UTF-8 text is
// cut only at its breaks.
INSTANTIATE_TEST_SUITE_P(
    Message, BodyTextTable,
    ::testing::Values(BodyCase{"a\r\nb\r\n", {"a", "b"}}, BodyCase{"a\rb", {"a", "b"}},
                      BodyCase{"a\nb", {"a", "b"}}, BodyCase{"a\r\n\r\nb", {"a", "", "b"}},
                      BodyCase{"", {}}, BodyCase{"\r\n", {""}}, BodyCase{"a\n\rb", {"a", "", "b"}},
                      BodyCase{std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
                      BodyCase{".\r\n..\r\n .", {".", "..", " ."}},
                      BodyCase{"Плащане\r\nпо договор", {"Плащане", "по договор"}}));

// Fixed wall-clock fields, so only the offset in each expected date depends on the zone.
const TMtDateTime kFirstOfMarch{2024, 3, 1, 9, 5, 3};

// A POSIX TZ string and the full date text expected under it.
struct ZoneCase
{
    const char *tz;
    const char *expected;
};

void PrintTo(const ZoneCase &c, std::ostream *os)
{
    *os << CaseLabel(c.tz);
}

class DateTable : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(DateTable, FormatsTheDateWithTheLocalOffset)
{
    // The offset is taken from the local zone selected here, not from the date value.
    ScopedTimeZone zone(GetParam().tz);
    EXPECT_EQ(FormatMessageDate(kFirstOfMarch), GetParam().expected);
}

// POSIX TZ signs run opposite to the written offset: "EET-2" lies two hours east and gives +0200,
// "EST5" gives -0500. Half-hour zones carry minutes: "IST-5:30" gives +0530 and "NST3:30" gives
// -0330.
INSTANTIATE_TEST_SUITE_P(
    Message, DateTable,
    ::testing::Values(ZoneCase{"EET-2", "Fri, 1 Mar 2024 09:05:03 +0200"},
                      ZoneCase{"EST5", "Fri, 1 Mar 2024 09:05:03 -0500"},
                      ZoneCase{"IST-5:30", "Fri, 1 Mar 2024 09:05:03 +0530"},
                      ZoneCase{"UTC0", "Fri, 1 Mar 2024 09:05:03 +0000"},
                      ZoneCase{"NST3:30", "Fri, 1 Mar 2024 09:05:03 -0330"}));

TEST(Message, DateNamesAndFieldsAreFixedEnglishTexts)
{
    // The offset argument is in minutes: 0 gives +0000, -720 (-720/60 = -12) gives -1200, and 840
    // gives +1400. The day is not zero-padded ("1 Mar"), but hours, minutes and seconds are
    // ("09:05:03").
    EXPECT_EQ(FormatMessageDate(TMtDateTime{2024, 12, 29, 23, 59, 9}, 0), "Sun, 29 Dec 2024 23:59:09 +0000");
    EXPECT_EQ(FormatMessageDate(TMtDateTime{2000, 2, 29, 0, 0, 0}, -720), "Tue, 29 Feb 2000 00:00:00 -1200");
    EXPECT_EQ(FormatMessageDate(TMtDateTime{1999, 7, 10, 12, 30, 0}, 840), "Sat, 10 Jul 1999 12:30:00 +1400");
}

// In the TZ rule, M3.5.0/3 and M10.5.0/4 start and end summer time on the last Sunday of March at
// 03:00 and of October at 04:00. The January instant therefore reads as +0200 and the July one as
// +0300.
TEST(Message, OffsetFollowsStandardAndDaylightTime)
{
    // Eastern European time: +0200 in winter, +0300 in summer.
    ScopedTimeZone zone("EET-2EEST,M3.5.0/3,M10.5.0/4");
    const std::time_t january = 1704110400; // 2024-01-01 12:00 UTC
    const std::time_t july = 1720008000;    // 2024-07-03 12:00 UTC
    EXPECT_EQ(FormatUtcOffset(LocalUtcOffset(january)), "+0200");
    EXPECT_EQ(FormatUtcOffset(LocalUtcOffset(july)), "+0300");
}

TEST(Message, ZoneThatCannotBeReportedFailsWithTimeZoneError)
{
    ScopedTimeZone zone("UTC0");
    // The largest time_t cannot be turned into a local time, so LocalUtcOffset throws, and the
    // message text is checked word for word.
    EXPECT_THAT([] { LocalUtcOffset(std::numeric_limits<std::time_t>::max()); },
                ::testing::ThrowsMessage<EMtFailedToRetreiveTimeZoneInfo>(
                    "Failed attempting to retrieve time zone information."));
}

TEST(Message, ZeroDateMeansNow)
{
    ScopedTimeZone zone("IST-5:30");
    // A fresh message has a zero date, which makes BuildHeaderList stamp the current time.
    TMtMessage message;
    EXPECT_TRUE(message.UseNowForDate());
    const std::string date = message.BuildHeaderList()->GetValue("Date");
    // Because the time is "now", only its shape and the fixed +0530 offset are checked. The day
    // has no leading zero, and seconds up to 69 are allowed.
    EXPECT_TRUE(std::regex_match(
        date, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat), [1-9][0-9]? [A-Z][a-z]{2} 2[0-9]{3} "
                         "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] \\+0530")))
        << date;
    // Assigning any non-zero date turns the "now" behaviour off, and ResetDate sets the date back
    // to zero.
    message.Date = kFirstOfMarch;
    EXPECT_FALSE(message.UseNowForDate());
    message.ResetDate();
    EXPECT_TRUE(message.Date.IsZero());
}

// A message with only From, Recipients, Subject and Body.
TMtMessage MinimalMessage()
{
    // The date is fixed so the expected Date line is known.
    TMtMessage message;
    message.From.SetAddress("sender@example.com");
    message.Recipients.SetAddressesText("a@example.com");
    message.Subject = "Hello";
    message.SetBodyText("Body");
    message.Date = kFirstOfMarch;
    return message;
}

TEST(MessageHeader, MinimalMessageWritesTheFixedFieldsInOrder)
{
    ScopedTimeZone zone("EET-2");
    const TMtMessage message = MinimalMessage();
    // Fixed order: From, Subject, To, Date, then X-Priority 3 (normal priority) and the library's
    // own tag line.
    EXPECT_EQ(message.BuildHeaderList()->Lines(),
              (Lines{"From: sender@example.com", "Subject: Hello", "To: a@example.com",
                     "Date: Fri, 1 Mar 2024 09:05:03 +0200", "X-Priority: 3", "X-Library: Dorvik Mail 1.00"}));
}

TEST(MessageHeader, EmptySubjectAndRecipientsAreLeftOut)
{
    ScopedTimeZone zone("EET-2");
    TMtMessage message = MinimalMessage();
    message.Subject.clear();
    message.Recipients.Clear();
    // Assigning a default item empties From; empty From, Subject and To produce no lines at all.
    message.From = TMtEMailAddressItem();
    EXPECT_EQ(message.BuildHeaderList()->Lines(),
              (Lines{"Date: Fri, 1 Mar 2024 09:05:03 +0200", "X-Priority: 3", "X-Library: Dorvik Mail 1.00"}));
}

// One row: content type, charset, encoding, and the lines expected before the three tail lines.
struct ContentTypeCase
{
    std::string contentType;
    std::string charSet;
    TMtMessageEncoding encoding;
    Lines lines;
};

void PrintTo(const ContentTypeCase &c, std::ostream *os)
{
    *os << CaseLabel(c.contentType) << " / " << CaseLabel(c.charSet) << (c.encoding == meUU ? " / UU" : " / MIME");
}

class ContentTypeTable : public ::testing::TestWithParam<ContentTypeCase> {};

TEST_P(ContentTypeTable, ComposesTheContentTypeLines)
{
    ScopedTimeZone zone("UTC0");
    TMtMessage message;
    message.Date = kFirstOfMarch;
    message.ContentType = GetParam().contentType;
    message.CharSet = GetParam().charSet;
    // The transfer encoding is set in every case but is written only under MIME.
    message.ContentTransferEncoding = "8bit";
    message.SetEncoding(GetParam().encoding);
    Lines expected = GetParam().lines;
    // Every header ends with these three lines, so they are appended to each row's lines.
    for (const char *tail : {"Date: Fri, 1 Mar 2024 09:05:03 +0000", "X-Priority: 3", "X-Library: Dorvik Mail 1.00"})
        expected.push_back(tail);
    EXPECT_EQ(message.BuildHeaderList()->Lines(), expected);
    // The composed value is not stored back.
    EXPECT_EQ(message.ContentType, GetParam().contentType);
}

// Under MIME, type and charset become "type;" followed by a tab-led "charset=" continuation. An
// empty type leaves only the charset, on one line, and an empty charset leaves only the type.
// Under UU neither Content-Type nor Content-Transfer-Encoding is written.
INSTANTIATE_TEST_SUITE_P(
    MessageHeader, ContentTypeTable,
    ::testing::Values(
        ContentTypeCase{"text/html", "utf-8", meMIME,
                        {"Content-Type: text/html;", "\tcharset=\"utf-8\"", "Content-Transfer-Encoding: 8bit"}},
        ContentTypeCase{"", "utf-8", meMIME, {"Content-Type: charset=\"utf-8\"", "Content-Transfer-Encoding: 8bit"}},
        ContentTypeCase{"text/plain", "", meMIME, {"Content-Type: text/plain", "Content-Transfer-Encoding: 8bit"}},
        ContentTypeCase{"text/html", "utf-8", meUU, {}}));

// Raw headers come first and ExtraHeaders come last. Bcc is set but never written.
TEST(MessageHeader, AllFieldsInTheirOrder)
{
    ScopedTimeZone zone("UTC0");
    TMtMessage message;
    message.AddRawHeader("User-Agent: Test");
    message.From.SetText("Ann <ann@example.com>");
    message.Subject = "Subj";
    message.Recipients.SetAddressesText("to@example.com");
    message.CCList.SetAddressesText("cc@example.com");
    message.BccList.SetAddressesText("hidden@example.com");
    message.NewsGroups = {"comp.mail", "with space", "q\"uote"};
    message.ContentType = "text/plain";
    message.ContentTransferEncoding = "7bit";
    message.Sender.SetText("Boss <boss@example.com>");
    message.ReplyTo.SetAddressesText("reply@example.com");
    message.Organization = "Org";
    message.ReceiptRecipient.SetText("receipt@example.com");
    message.References = "<ref@example.com>";
    message.ContentDisposition = "inline";
    message.Date = kFirstOfMarch;
    message.Priority = mpHighest;
    message.ExtraHeaders.Add("X-Mailer: agent");
    // From's name gets quotes. Newsgroup items are joined by commas without spaces, and an item
    // with a space or a quote is quoted with its inner quote doubled. mpHighest becomes "1".
    EXPECT_EQ(message.BuildHeaderList()->Lines(),
              (Lines{"User-Agent: Test", "From: \"Ann\" <ann@example.com>", "Subject: Subj", "To: to@example.com",
                     "Cc: cc@example.com", "Newsgroups: comp.mail,\"with space\",\"q\"\"uote\"",
                     "Content-Type: text/plain", "Content-Transfer-Encoding: 7bit", "Sender: Boss <boss@example.com>",
                     "Reply-To: reply@example.com", "Organization: Org", "Disposition-Notification-To: receipt@example.com",
                     "References: <ref@example.com>", "Date: Fri, 1 Mar 2024 09:05:03 +0000", "X-Priority: 1",
                     "X-Library: Dorvik Mail 1.00", "X-Mailer: agent"}));
}

TEST(MessageHeader, PriorityAndNewsgroupsValues)
{
    ScopedTimeZone zone("UTC0");
    TMtMessage message;
    message.Date = kFirstOfMarch;
    // Priorities map onto 1 to 5, highest first.
    const std::pair<TMtMessagePriority, const char *> priorities[] = {
        {mpHighest, "1"}, {mpHigh, "2"}, {mpNormal, "3"}, {mpLow, "4"}, {mpLowest, "5"}};
    for (const auto &[priority, text] : priorities) {
        message.Priority = priority;
        EXPECT_EQ(message.BuildHeaderList()->GetValue("X-Priority"), text);
    }
    message.NewsGroups = {""};
    EXPECT_EQ(message.BuildHeaderList()->GetValue("Newsgroups"), "\"\"");
    // Only a list of one empty item is quoted; an empty item among others
    // stays empty.
    message.NewsGroups = {"comp.mail", "", "a,b"};
    // "a,b" is quoted because of its comma; {"", ""} yields just the separator.
    EXPECT_EQ(message.BuildHeaderList()->GetValue("Newsgroups"), "comp.mail,,\"a,b\"");
    message.NewsGroups = {"", ""};
    EXPECT_EQ(message.BuildHeaderList()->GetValue("Newsgroups"), ",");
}

// The raw "SUBJECT:" line and its continuation are replaced at their position by one "Subject:
// Hello" line written with the field's own casing. The fields not named in the raw lines follow in
// their usual order.
TEST(MessageHeader, RawLineNamedLikeAFieldIsReplacedInPlaceOrRemoved)
{
    ScopedTimeZone zone("UTC0");
    TMtMessage message = MinimalMessage();
    message.RawHeaders.Add("X-First: 1");
    message.RawHeaders.Add("SUBJECT: raw");
    message.RawHeaders.Add(" raw continuation");
    message.RawHeaders.Add("X-Last: 2");
    EXPECT_EQ(message.BuildHeaderList()->Lines(),
              (Lines{"X-First: 1", "Subject: Hello", "X-Last: 2", "From: sender@example.com", "To: a@example.com",
                     "Date: Fri, 1 Mar 2024 09:05:03 +0000", "X-Priority: 3", "X-Library: Dorvik Mail 1.00"}));
    message.Subject.clear();
    // With an empty Subject, the matching raw line is removed rather than kept.
    EXPECT_EQ(message.BuildHeaderList()->IndexOfName("Subject"), -1);
    // Building does not change the message.
    EXPECT_EQ(message.RawHeaders.Count(), 4);
}

TEST(MessageHeader, SubjectWithLineBreaksStaysInItsField)
{
    ScopedTimeZone zone("UTC0");
    TMtMessage message = MinimalMessage();
    // Breaks in both the subject and the sender name must become folds, never new fields or an
    // empty line that would end the header.
    message.Subject = "Hi\r\nBcc: x@example.com\r\n\r\nbody?";
    message.From.SetName("Evil\r\nBcc: y@example.com");
    const Lines lines = message.BuildHeaderList()->Lines();
    for (const std::string &line : lines) {
        EXPECT_FALSE(line.empty());
        EXPECT_NE(line.rfind("Bcc", 0), 0u) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    }
    const auto list = message.BuildHeaderList();
    // Read back, each break is one space, and the empty line inside the subject leaves no extra
    // text.
    EXPECT_EQ(list->GetValue("Subject"), "Hi Bcc: x@example.com body?");
}

TEST(Message, ClearEmptiesFieldsButKeepsSettings)
{
    TMtMessage message = MinimalMessage();
    // These settings and the handler set below must survive Clear, while every field is emptied
    // and priority returns to normal.
    message.NoEncode = true;
    message.SetEncoding(meUU);
    message.Priority = mpLow;
    message.AddRawHeader("User-Agent: x");
    message.OnInitializeISO = [](TTransfer &, char &, std::string &) {};
    message.Clear();
    EXPECT_TRUE(message.Body.empty());
    EXPECT_EQ(message.Subject, "");
    EXPECT_EQ(message.From.Address(), "");
    EXPECT_EQ(message.Recipients.Count(), 0);
    EXPECT_EQ(message.RawHeaders.Count(), 0);
    EXPECT_EQ(message.Priority, mpNormal);
    EXPECT_TRUE(message.UseNowForDate());
    EXPECT_TRUE(message.NoEncode);
    // The attachment encoding follows SetEncoding, "UUE" for meUU, while a fresh message reports
    // meMIME and "MIME".
    EXPECT_EQ(message.AttachmentEncoding(), "UUE");
    EXPECT_TRUE(static_cast<bool>(message.OnInitializeISO));
    EXPECT_EQ(TMtMessage().Encoding(), meMIME);
    EXPECT_EQ(TMtMessage().AttachmentEncoding(), "MIME");
}

TEST(MessageHeader, HandlerAnswersChooseTheEncodedWords)
{
    ScopedTimeZone zone("UTC0");
    TMtMessage message = MinimalMessage();
    message.Subject = "Ä b";
    // The handler picks the transfer, the encoding letter and the charset for encoded words.
    message.OnInitializeISO = [](TTransfer &transfer, char &letter, std::string &charSet) {
        transfer = TTransfer::bit8;
        letter = 'Q';
        charSet = "utf-8";
    };
    // With 'Q', only the non-ASCII word is encoded; "Ä" is the UTF-8 bytes C3 84, so it becomes
    // "=C3=84", while "b" stays plain.
    EXPECT_EQ(message.BuildHeaderList()->GetValue("Subject"), "=?utf-8?Q?=C3=84?= b");
    // The letter '8' leaves the text unencoded.
    message.OnInitializeISO = [](TTransfer &, char &letter, std::string &) { letter = '8'; };
    EXPECT_EQ(message.BuildHeaderList()->GetValue("Subject"), "Ä b");
}

} // namespace
