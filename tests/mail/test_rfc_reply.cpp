// A reply as a value: its lines collected from a line source and parsed,
// with no connection involved.
#include "MtException.h"
#include "MtRFCReply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ::testing::ThrowsMessage;

// A line source over a fixed list; running out is an error of the source.
std::function<std::string()> LinesFrom(const Lines &lines)
{
    auto next = std::make_shared<size_t>(0);
    return [lines, next]() -> std::string {
        if (*next >= lines.size())
            throw std::runtime_error("no more lines");
        return lines[(*next)++];
    };
}

TEST(RfcReply, LinesAreCollectedUpToTheEndOfTheReply)
{
    const struct {
        const char *name;
        Lines offered;
        Lines collected; // the rest stays with the source
    } cases[] = {
        {"one line", {"250 ok", "next"}, {"250 ok"}},
        {"continued until the code and a space", {"250-a", "250-b", "250 c", "next"}, {"250-a", "250-b", "250 c"}},
        {"end marker in any letter case", {"abc-first", "ABC last", "next"}, {"abc-first", "ABC last"}},
        {"a short line ends it", {"250-first", "25", "next"}, {"250-first", "25"}},
        {"another code goes on", {"250-first", "354 other", "250 end"}, {"250-first", "354 other", "250 end"}},
        {"the first line decides", {"250 ok-", "250-more"}, {"250 ok-"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CollectReplyLines(LinesFrom(c.offered)), c.collected);
    }
}

TEST(RfcReply, AnEndlessReplyStopsAtTheLimitAndSourceErrorsPassThrough)
{
    Lines endless(MtMaxReplyLines + 5, "250-more");
    EXPECT_THAT([&] { CollectReplyLines(LinesFrom(endless)); }, ThrowsMessage<EMtReplyTooLong>("Reply too long."));
    Lines exact(MtMaxReplyLines - 1, "250-more");
    exact.push_back("250 end");
    EXPECT_EQ(CollectReplyLines(LinesFrom(exact)).size(), static_cast<size_t>(MtMaxReplyLines));
    EXPECT_THAT([&] { CollectReplyLines(LinesFrom({"250-first"})); },
                ThrowsMessage<std::runtime_error>("no more lines"));
}

TEST(RfcReply, ParsingGivesTheCodeAndOneTextALine)
{
    const struct {
        Lines lines;
        std::string textCode;
        int code;
        Lines texts;
    } cases[] = {
        {{"250 ok"}, "250", 250, {"ok"}},
        {{"250-a", "250 b"}, "250", 250, {"a", "b"}},
        {{"abc what"}, "abc", 0, {"what"}},
        {{"250"}, "250", 250, {""}},
        {{"25"}, "25", 25, {""}},
        {{"250-"}, "250", 250, {""}},
        {{}, "", 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.empty() ? std::string("no lines") : c.lines.front());
        const TMtRFCReply reply = ParseReply(c.lines);
        EXPECT_EQ(reply.TextCode(), c.textCode);
        EXPECT_EQ(reply.NumericCode(), c.code);
        EXPECT_EQ(reply.Text(), c.texts);
    }
    EXPECT_EQ(ParseReply({"554-Rejected", "554 Try later"}).ErrorText(), "Rejected\r\nTry later\r\n");
}

TEST(RfcReply, CodeTextAndNumberFollowEachOther)
{
    TMtRFCReply reply;
    reply.SetNumericCode(354);
    EXPECT_EQ(reply.TextCode(), "354");
    reply.SetTextCode("25x");
    EXPECT_EQ(reply.NumericCode(), 0);
    reply.SetTextCode("251");
    EXPECT_EQ(reply.NumericCode(), 251);
    reply.Text().push_back("x");
    reply.ResetReply();
    EXPECT_EQ(reply.NumericCode(), 0);
    EXPECT_EQ(reply.TextCode(), "");
    EXPECT_TRUE(reply.Text().empty());
}

// An extension counts when it is the first word of an EHLO reply line, in
// any letter case; a word elsewhere in a line does not.
TEST(RfcReply, AnExtensionIsAnnouncedByTheFirstWordOfALine)
{
    const TMtRFCReply reply =
        ParseReply({"250-mail.test greets you, PIPELINING later", "250-StartTLS", "250-SIZE 1000", "250 8BITMIME"});
    EXPECT_TRUE(AnnouncesExtension(reply, "STARTTLS"));
    EXPECT_TRUE(AnnouncesExtension(reply, "SIZE"));
    EXPECT_TRUE(AnnouncesExtension(reply, "8BITMIME"));
    EXPECT_FALSE(AnnouncesExtension(reply, "PIPELINING"));
    EXPECT_FALSE(AnnouncesExtension(reply, "START"));
    EXPECT_FALSE(AnnouncesExtension(ParseReply({}), "STARTTLS"));
}

} // namespace
