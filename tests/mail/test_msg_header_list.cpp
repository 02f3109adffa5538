// Header lines: lookup by name, continuation lines, SetValue in place, and the
// folding at 78 columns, also of values that carry line breaks of their own.
#include "MtHeaderList.h"

#include "MsgTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TMtHeaderList ListOf(const Lines &lines)
{
    TMtHeaderList list;
    for (const std::string &line : lines)
        list.Add(line);
    return list;
}

TEST(HeaderList, GetValueUnfoldsContinuationLines)
{
    const TMtHeaderList list = ListOf({"From: a@example.com", "Subject:  first  ", "   second", "\tthird ",
                                       "", " not a continuation after the empty line",
                                       "X-Other: y", "subject: later"});
    EXPECT_EQ(list.GetValue("SUBJECT"), "first second third");
    EXPECT_EQ(list.GetValue("from"), "a@example.com");
    EXPECT_EQ(list.GetValue("Missing"), "");
    EXPECT_EQ(list.IndexOfName("subject"), 1);
    EXPECT_EQ(list.IndexOfName("x-other"), 6);
    EXPECT_EQ(list.IndexOfName("Nope"), -1);
    // A line without ":" has an empty name.
    EXPECT_EQ(list.IndexOfName(""), 2);
}

TEST(HeaderList, SetValueReplacesInPlaceAppendsAndRemoves)
{
    TMtHeaderList list = ListOf({"A: 1", "Subject: old", " old continuation", "\tmore", "B: 2"});
    list.SetValue("subject", "new");
    EXPECT_EQ(list.Lines(), (Lines{"A: 1", "subject: new", "B: 2"}));
    list.SetValue("C", "3");
    EXPECT_EQ(list.Lines(), (Lines{"A: 1", "subject: new", "B: 2", "C: 3"}));
    list.SetValue("Subject", "");
    EXPECT_EQ(list.Lines(), (Lines{"A: 1", "B: 2", "C: 3"}));
    list.SetValue("Missing", "");
    EXPECT_EQ(list.Lines(), (Lines{"A: 1", "B: 2", "C: 3"}));
}

struct FoldCase
{
    const char *name;
    std::string value;
    Lines expected;
};

void PrintTo(const FoldCase &c, std::ostream *os)
{
    *os << CaseLabel(c.value);
}

std::string Address26(int n)
{
    std::string a = "user0" + std::to_string(n) + "@example-domains.com";
    return a;
}

std::string SixAddresses()
{
    std::string to;
    for (int i = 1; i <= 6; ++i)
        to += (i > 1 ? ", " : "") + Address26(i);
    return to;
}

class FoldTable : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldTable, SetValueWritesTheFoldedLines)
{
    const FoldCase &c = GetParam();
    TMtHeaderList list;
    list.SetValue(c.name, c.value);
    EXPECT_EQ(list.Lines(), c.expected);
}

const std::string kWord72 = "=?utf-8?B?" + std::string(60, 'A') + "?=";

INSTANTIATE_TEST_SUITE_P(
    HeaderList, FoldTable,
    ::testing::Values(
        FoldCase{"Subject", "short", {"Subject: short"}},
        // Six 26-character addresses fold after the second and the fourth.
        FoldCase{"To", SixAddresses(),
                 {"To: " + Address26(1) + ", " + Address26(2) + ",",
                  " " + Address26(3) + ", " + Address26(4) + ",",
                  " " + Address26(5) + ", " + Address26(6)}},
        // A long subject is cut after its last space before column 78.
        FoldCase{"Subject",
                 "Payment reminder for contract 15 of the first of March with the overdue amount",
                 {"Subject: Payment reminder for contract 15 of the first of March with the",
                  " overdue amount"}},
        // A value that begins with an encoded word is cut right after "Subject:";
        // the encoder's words each stay on a line of their own.
        FoldCase{"Subject", kWord72 + "\r\n\t" + kWord72,
                 {"Subject:", " " + kWord72, " " + kWord72}},
        FoldCase{"Subject", "ORDER 123 " + kWord72,
                 {"Subject: ORDER 123", " " + kWord72}},
        // An existing "\r\n " fold is cut there and not folded again at that point.
        FoldCase{"Subject", "first part\r\n second part", {"Subject: first part", " second part"}},
        // A long value inside double quotes is never cut.
        FoldCase{"X-Quoted", "\"" + std::string(90, 'q') + " " + std::string(20, 'r') + "\"",
                 {"X-Quoted: \"" + std::string(90, 'q') + " " + std::string(20, 'r') + "\""}},
        // Content-Type with its charset parameter stays two lines.
        FoldCase{"Content-Type", "text/html;\r\n\tcharset=\"utf-8\"",
                 {"Content-Type: text/html;", "\tcharset=\"utf-8\""}},
        // A word longer than the line is cut before it and then stays whole.
        FoldCase{"Subject", std::string(100, 'x'), {"Subject:", " " + std::string(100, 'x')}}));

// Line breaks inside a value never start a header field of their own or end
// the header block: each becomes a fold whose continuation begins with a space.
class InjectionTable : public ::testing::TestWithParam<FoldCase> {};

TEST_P(InjectionTable, LineBreakInValueStaysInsideItsField)
{
    const FoldCase &c = GetParam();
    TMtHeaderList list;
    list.SetValue(c.name, c.value);
    list.SetValue("X-After", "1");
    Lines expected = c.expected;
    expected.push_back("X-After: 1");
    EXPECT_EQ(list.Lines(), expected);
    for (int i = 1; i + 1 < list.Count(); ++i) {
        ASSERT_FALSE(list[i].empty());
        EXPECT_TRUE(list[i][0] == ' ' || list[i][0] == '\t') << list[i];
    }
    EXPECT_EQ(list.IndexOfName("Bcc"), -1);
}

INSTANTIATE_TEST_SUITE_P(
    HeaderList, InjectionTable,
    ::testing::Values(
        FoldCase{"Subject", "Hi\r\nBcc: x@example.com", {"Subject: Hi", " Bcc: x@example.com"}},
        FoldCase{"Subject", "Hi\nBcc: x@example.com", {"Subject: Hi", " Bcc: x@example.com"}},
        FoldCase{"Subject", "Hi\rBcc: x@example.com", {"Subject: Hi", " Bcc: x@example.com"}},
        // An empty line inside the value does not end the header block.
        FoldCase{"Subject", "a\r\n\r\nb", {"Subject: a", " b"}},
        FoldCase{"Subject", "a\n\nb", {"Subject: a", " b"}},
        // A lone CR.
        FoldCase{"Subject", "a\rb", {"Subject: a", " b"}},
        FoldCase{"Subject", "ends with a break\r\n", {"Subject: ends with a break"}},
        FoldCase{"Subject", "\r\n", {"Subject:"}},
        FoldCase{"Subject", "x\r\n\tkept tab", {"Subject: x", "\tkept tab"}}));

TEST(HeaderList, GetValueReadsBackAnInjectedBreakAsOneValue)
{
    TMtHeaderList list;
    list.SetValue("Subject", "Hi\r\nBcc: x@example.com");
    EXPECT_EQ(list.GetValue("Subject"), "Hi Bcc: x@example.com");
}

TEST(HeaderList, FoldsAValueOf100KilobytesIntoBoundedPieces)
{
    std::string value;
    while (value.size() < 100 * 1024)
        value += "word, another\r\nline\r \n";
    TMtHeaderList list;
    list.SetValue("Subject", value);
    ASSERT_GT(list.Count(), 1);
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_LE(list[i].size(), 80u);
        EXPECT_EQ(list[i].find_first_of("\r\n"), std::string::npos);
        if (i > 0) {
            EXPECT_EQ(list[i][0], ' ');
        }
    }
}

TEST(HeaderList, StringListOperations)
{
    TMtHeaderList list = ListOf({"A: 1", "B: 2"});
    list.Insert(1, "C: 3");
    list.Delete(0);
    TMtHeaderList other = ListOf({"D: 4"});
    list.AddStrings(other);
    EXPECT_EQ(list.Lines(), (Lines{"C: 3", "B: 2", "D: 4"}));
    other.Assign(list);
    EXPECT_EQ(other.Lines(), list.Lines());
    EXPECT_THAT([&] { list.Delete(7); }, ::testing::ThrowsMessage<EMtListIndexError>("List index out of bounds (7)"));
    EXPECT_THROW(list.Insert(-1, "x"), EMtListIndexError);
    EXPECT_THROW((void)list[3], EMtListIndexError);
}

} // namespace
