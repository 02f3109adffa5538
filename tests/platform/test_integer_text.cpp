/*
 * Drives StrToInt through a table of texts: each case with a value must read as that number, and
 * each without one must throw EConvertError. The table shows that leading blanks are accepted but
 * trailing blanks and tabs are refused, that hex is read after a $, 0x or x prefix, and where the
 * 32-bit bounds lie.
 */
#include "IntegerText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct Case
{
    const char *text;
    std::optional<int> value; // none: the text is refused
};

class IntegerTextCase : public ::testing::TestWithParam<Case>
{
};

TEST_P(IntegerTextCase, ReadsOrRefuses)
{
    const Case &c = GetParam();
    if (c.value) {
        EXPECT_EQ(StrToInt(c.text), *c.value) << c.text;
        return;
    }
    // The message is matched whole, so the quotes around the text and its exact wording are both
    // checked.
    EXPECT_THAT([&] { StrToInt(c.text); },
                ::testing::ThrowsMessage<EConvertError>(std::string("'") + c.text + "' is not a valid integer value"))
        << c.text;
}

// Hex texts fill the int's bits ($FFFFFFFF gives -1) while decimal beyond 2147483647 is refused,
// so the two ranges differ.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerTextCase,
    ::testing::Values(Case{"3050", 3050}, Case{"0", 0}, Case{"+25", 25}, Case{"-25", -25}, Case{"007", 7},
                      Case{"   3050", 3050}, Case{"$1F", 31}, Case{"0x1f", 31}, Case{"0X1F", 31}, Case{"x1F", 31},
                      Case{"X1f", 31}, Case{"-$10", -16}, Case{"2147483647", 2147483647},
                      Case{"-2147483648", -2147483647 - 1}, Case{"$7FFFFFFF", 2147483647}, Case{"$FFFFFFFF", -1},
                      Case{"", std::nullopt}, Case{"   ", std::nullopt}, Case{"3050 ", std::nullopt},
                      Case{"30 50", std::nullopt}, Case{"\t3050", std::nullopt}, Case{"abc", std::nullopt},
                      Case{"12abc", std::nullopt}, Case{"$", std::nullopt}, Case{"0x", std::nullopt},
                      Case{"$G1", std::nullopt}, Case{"+", std::nullopt}, Case{"- 1", std::nullopt},
                      Case{"1.5", std::nullopt}, Case{"2147483648", std::nullopt},
                      Case{"-2147483649", std::nullopt}, Case{"$100000000", std::nullopt},
                      Case{"99999999999999999999", std::nullopt}, Case{"порт", std::nullopt}));

} // namespace
