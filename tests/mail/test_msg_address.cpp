// Addresses: parsing list strings and single addresses, the display text, the
// header rendering with encoded display names, and bad input.
#include "MtEMailAddress.h"

#include "MsgTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

using ::testing::ThrowsMessage;

namespace {

using Items = std::vector<std::pair<std::string, std::string>>; // name, address

// Flattens the list into (name, address) pairs in index order, so one EXPECT_EQ compares the whole
// parse result; an empty list gives an empty vector.
Items ItemsOf(const TMtEMailAddressList &list)
{
    Items items;
    for (int i = 0; i < list.Count(); ++i)
        items.emplace_back(list.Items(i).Name(), list.Items(i).Address());
    return items;
}

// One row of the list table: the list string and the pairs it is to give, in order.
struct ListCase
{
    std::string text;
    Items expected;
};

// Google Test uses this to show the parameter; CaseLabel keeps it on one ASCII line of at most 60
// source bytes, with other bytes as %NN.
void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << CaseLabel(c.text);
}

class ListParseTable : public ::testing::TestWithParam<ListCase> {};

// Each case parses into a fresh list, so the result holds only the items of this string.
TEST_P(ListParseTable, ParsesTheListString)
{
    TMtEMailAddressList list;
    list.SetAddressesText(GetParam().text);
    EXPECT_EQ(ItemsOf(list), GetParam().expected);
}

// Rows cover "," and ";" as separators with blanks around them, a group "team: ...;" that gives
// only its members, a parenthesised comment left out of the name, 8-bit names kept as bytes, and
// strings of only separators that give no item.
INSTANTIATE_TEST_SUITE_P(
    AddressList, ListParseTable,
    ::testing::Values(
        ListCase{"\"Doe, John\" <john@example.com>, jane@example.org",
                 {{"Doe, John", "john@example.com"}, {"", "jane@example.org"}}},
        ListCase{"a@example.com;b@example.org", {{"", "a@example.com"}, {"", "b@example.org"}}},
        ListCase{"a@example.com , b@example.org", {{"", "a@example.com"}, {"", "b@example.org"}}},
        ListCase{"team: a@example.com, b@example.org;", {{"", "a@example.com"}, {"", "b@example.org"}}},
        ListCase{"John Smith (work) <js@example.com>", {{"John Smith", "js@example.com"}}},
        ListCase{"a@example.com", {{"", "a@example.com"}}},
        ListCase{"  <a@example.com>  ", {{"", "a@example.com"}}},
        ListCase{"\"Smith; Jo (x)\" <s@example.com>; (a, b) c@example.com",
                 {{"Smith; Jo (x)", "s@example.com"}, {"", "c@example.com"}}},
        ListCase{"Jöhn Müller <j@example.com>", {{"Jöhn Müller", "j@example.com"}}},
        ListCase{"", {}},
        ListCase{"   \t ", {}},
        ListCase{",,", {}},
        ListCase{" , ; , ", {}},
        // An entry without "@" renders empty and is dropped at a "," ...
        ListCase{"nobody, a@example.com", {{"", "a@example.com"}}},
        // ... but kept when it ends at ";" or is alone.
        ListCase{"nobody; a@example.com", {{"", "nobody"}, {"", "a@example.com"}}},
        ListCase{"nobody", {{"", "nobody"}}},
        // Unbalanced quotes and parentheses swallow the rest of the string.
        ListCase{"a@example.com, \"unbalanced <b@example.org>", {{"", "a@example.com"}}},
        ListCase{"(open a@example.com", {}},
        ListCase{"a@example.com) , b@example.org", {{"", "a@example.com)"}, {"", "b@example.org"}}},
        // A trailing backslash.
        ListCase{"a@example.com\\", {{"", "a@example.com\\"}}},
        ListCase{"x@example.com,\\", {{"", "x@example.com"}}}));

// One row of the single-address table: the text given to SetText and the name and address expected
// from it.
struct ItemCase
{
    std::string text;
    std::string name;
    std::string address;
};

void PrintTo(const ItemCase &c, std::ostream *os)
{
    *os << CaseLabel(c.text);
}

class ItemParseTable : public ::testing::TestWithParam<ItemCase> {};

// Name and address are checked apart, so a row shows which of the two the parse put a piece into.
TEST_P(ItemParseTable, ParsesOneAddress)
{
    TMtEMailAddressItem item;
    item.SetText(GetParam().text);
    EXPECT_EQ(item.Name(), GetParam().name);
    EXPECT_EQ(item.Address(), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    AddressItem, ItemParseTable,
    ::testing::Values(
        ItemCase{"\"Doe, John\" <john@example.com>", "Doe, John", "john@example.com"},
        ItemCase{"John Smith (work) <js@example.com>", "John Smith", "js@example.com"},
        ItemCase{"js@example.com (John Smith)", "", "js@example.com"},
        // Inside angle brackets the blanks around the dots of the domain go.
        ItemCase{"<js@ example . com>", "", "js@example.com"},
        ItemCase{"\"Tom \\\"T\\\" O\\\\Brien\" <t@example.com>", "Tom \"T\" O\\Brien", "t@example.com"},
        ItemCase{"plain-address", "", "plain-address"},
        ItemCase{"", "", ""},
        // Unbalanced quotes, brackets and parentheses, a trailing backslash.
        ItemCase{"\"Doe <d@example.com>", "", ""},
        ItemCase{"Doe <d@example.com", "Doe", "d@example."},
        ItemCase{"Doe d@example.com>", "Doe ", "d@example.com>"},
        ItemCase{"(Doe d@example.com", "", ""},
        ItemCase{"Doe) d@example.com", "Doe) ", "d@example.com"},
        ItemCase{"\"Doe\\", "Doe", ""},
        ItemCase{"Doe <d@example.com>\\", "Doe", "d@example.com"}));

// An "@" after the closing ">" raises the parse error instead of being taken into the address.
TEST(AddressItem, AtAfterClosedAngleBracketsFailsWithParseError)
{
    TMtEMailAddressItem item;
    EXPECT_THAT([&] { item.SetText("<a@example.com>@d"); }, ThrowsMessage<EMtEmailParseError>("@ Outside address"));
    // The item keeps what it had parsed.
    EXPECT_EQ(item.Address(), "a@example.com");

    // In a list string the items parsed before stay, and so does the failing one.
    TMtEMailAddressList list;
    EXPECT_THROW(list.SetAddressesText("x@example.com, <a@example.com>@d, y@example.com"), EMtEmailParseError);
    EXPECT_EQ(ItemsOf(list), (Items{{"", "x@example.com"}, {"", "a@example.com"}}));
    // Checked at compile time: a handler for EMtException also catches the parse error.
    static_assert(std::is_base_of_v<EMtException, EMtEmailParseError>);
}

// One row of the rendering table; the item is built from address and name, and both forms of its
// text are compared.
struct RenderCase
{
    std::string name;
    std::string address;
    std::string text;   // Text (display text, never encoded)
    std::string header; // FormatAddressForHeader with "B" and "utf-8"
};

void PrintTo(const RenderCase &c, std::ostream *os)
{
    *os << CaseLabel(c.name) << " / " << CaseLabel(c.address);
}

class RenderTable : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTable, RendersTextAndHeaderValue)
{
    const RenderCase &c = GetParam();
    // The constructor takes the address first and the name second, the reverse of the row's field
    // order.
    const TMtEMailAddressItem item(c.address, c.name);
    EXPECT_EQ(item.Text(), c.text);
    EXPECT_EQ(FormatAddressForHeader(item, 'B', TTransfer::bit8, "utf-8"), c.header);
}

// Text quotes a name with specials or 8-bit bytes and drops a name that equals the address apart
// from case; the header form quotes every ASCII name and encodes one with 8-bit bytes. A name with
// no address gives "<>", and an address without "@" gives an empty Text but stays in the header
// form.
INSTANTIATE_TEST_SUITE_P(
    AddressItem, RenderTable,
    ::testing::Values(
        RenderCase{"Smith, John", "j@example.com", "\"Smith, John\" <j@example.com>",
                   "\"Smith, John\" <j@example.com>"},
        RenderCase{"JS@EXAMPLE.COM", "js@example.com", "<js@example.com>", "\"JS@EXAMPLE.COM\" <js@example.com>"},
        RenderCase{"José", "j@example.com", "\"José\" <j@example.com>", "=?utf-8?B?Sm9zw6k=?= <j@example.com>"},
        RenderCase{"", "first.last@example.com", "first.last@example.com", "first.last@example.com"},
        RenderCase{"", "first last@example.com", "<\"first last\"@example.com>", "first last@example.com"},
        RenderCase{"Ann", "a\"b\\c d@example.com", "Ann <\"a\\\"b\\\\c d\"@example.com>", "\"Ann\" <a\"b\\c d@example.com>"},
        RenderCase{"John Smith", "js@example.com", "John Smith <js@example.com>", "\"John Smith\" <js@example.com>"},
        RenderCase{"Tom \"T\" O\\Brien", "t@example.com", "\"Tom \\\"T\\\" O\\\\Brien\" <t@example.com>",
                   "\"Tom \\\"T\\\" O\\\\Brien\" <t@example.com>"},
        RenderCase{"Дорвик", "mail@example.com", "\"Дорвик\" <mail@example.com>",
                   "=?utf-8?B?0JTQvtGA0LLQuNC6?= <mail@example.com>"},
        // A display name with a comma and 8-bit bytes: the comma goes into the encoded word.
        RenderCase{"Müller, Hans", "h@example.com", "\"Müller, Hans\" <h@example.com>",
                   "=?utf-8?B?TcO8bGxlciw=?= Hans <h@example.com>"},
        RenderCase{"", "", "", ""},
        RenderCase{"Name", "", "Name <>", "\"Name\" <>"},
        RenderCase{"", "nobody", "", "nobody"}));

// An empty list renders as empty text in both forms.
TEST(AddressList, RendersTextAndHeaderValueJoinedByCommas)
{
    TMtEMailAddressList list;
    EXPECT_EQ(list.AddressesText(), "");
    EXPECT_EQ(FormatAddressListForHeader(list, 'B', TTransfer::bit8, "utf-8"), "");
    list.SetAddressesText("a@example.com; b@example.org");
    // The ";" of the input comes out as ", ", since the rendering joins the items with commas.
    EXPECT_EQ(list.AddressesText(), "a@example.com, b@example.org");
    list.SetAddressesText("\"Doe, John\" <john@example.com>, Ива <i@example.org>");
    EXPECT_EQ(list.AddressesText(), "\"Doe, John\" <john@example.com>, \"Ива\" <i@example.org>");
    // The ASCII name stays quoted while the Cyrillic one becomes a single B encoded word.
    EXPECT_EQ(FormatAddressListForHeader(list, 'B', TTransfer::bit8, "utf-8"),
              "\"Doe, John\" <john@example.com>, =?utf-8?B?0JjQstCw?= <i@example.org>");
}

// After Delete(0) the second item moves to index 0, so the list has Count 1.
TEST(AddressList, AddDeleteAndIndexOutsideTheList)
{
    TMtEMailAddressList list;
    list.Add().SetText("a@example.com");
    list.Add().SetText("b@example.com");
    list.Delete(0);
    EXPECT_EQ(list.AddressesText(), "b@example.com");
    // Index 1 equals Count and is outside the list, as is the negative index below.
    EXPECT_THROW(list.Items(1), EMtListIndexError);
    EXPECT_THROW(list.Delete(-1), EMtListIndexError);
}

// 10000 entries with alternating separators check that no item is lost or merged on a long string.
TEST(AddressList, ParsesTenThousandAddresses)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "user" + std::to_string(i) + "@example.com" + (i % 2 ? ", " : ";");
    TMtEMailAddressList list;
    list.SetAddressesText(text);
    ASSERT_EQ(list.Count(), 10000);
    EXPECT_EQ(list.Items(9999).Address(), "user9999@example.com");
}

// Only the parse error may escape; any other exception fails the test, and rendering must still
// work after a failed parse.
TEST(AddressList, AcceptsEveryByteWithoutFailingOtherThanTheParseError)
{
    // Every single byte and every pair of the special bytes, as a list string.
    const std::string specials = "()<>@,;:\\\".[] \t\x80\xff";
    // 256 inputs with each byte inside a local part, plus 17 times 17 pair inputs, 545 in all.
    std::vector<std::string> inputs;
    for (int b = 0; b < 256; ++b)
        inputs.push_back("a" + std::string(1, static_cast<char>(b)) + "b@example.com");
    for (char x : specials)
        for (char y : specials)
            inputs.push_back(std::string(1, x) + "n" + std::string(1, y) + "a@d" + std::string(1, x));
    for (const std::string &input : inputs) {
        TMtEMailAddressList list;
        try {
            list.SetAddressesText(input);
        } catch (const EMtEmailParseError &e) {
            // The parse error is allowed only with this one message.
            EXPECT_EQ(e.Message(), "@ Outside address");
        }
        (void)list.AddressesText();
    }
}

} // namespace
