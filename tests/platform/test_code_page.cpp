#include "CodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(CodePage, EveryAssignedByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (b != 0x98)
            all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToWin1251(Win1251ToUtf8(all)), all);
}

TEST(CodePage, ConvertsCyrillicBothWays)
{
    EXPECT_EQ(Win1251ToUtf8("\xc4\xee\xf0\xe2\xe8\xea \xb9 \x96"), "Дорвик № –");
    EXPECT_EQ(Utf8ToWin1251("Път до БД"), "\xcf\xfa\xf2 \xe4\xee \xc1\xc4");
}

TEST(CodePage, MarksWhatCannotBeConverted)
{
    EXPECT_EQ(Win1251ToUtf8("a\x98z"), "a\xEF\xBF\xBDz");
    // A character outside the code page is one '?', a bad byte is one '?'.
    EXPECT_EQ(Utf8ToWin1251("a€中z"), "a\x88?z");
    EXPECT_EQ(Utf8ToWin1251("a\xff\xe4\xb8z"), "a???z");
    EXPECT_EQ(Utf8ToWin1251(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(CodePage, UpperCasesAsTheCodePageDoes)
{
    const struct {
        const char *name;
        std::string text;
        std::string upper;
    } cases[] = {
        {"latin", "Payment due 15", "PAYMENT DUE 15"},
        {"bulgarian", "Плащане по договор № 15", "ПЛАЩАНЕ ПО ДОГОВОР № 15"},
        {"all_small_cyrillic", "абвгдежзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
        {"letters_beyond_the_alphabet", "ё і ї є ў ґ ј ѕ ђ ѓ љ њ ќ ћ џ", "Ё І Ї Є Ў Ґ Ј Ѕ Ђ Ѓ Љ Њ Ќ Ћ Џ"},
        // Capitals that the code page does not hold: the letter stays.
        {"micro_sign", "µ", "µ"},
        {"outside_the_code_page", "ÿ ß α 中", "ÿ ß α 中"},
        {"bytes_that_are_no_utf8", "a\xff\xd0z", "A\xff\xd0Z"},
        {"nul_inside", std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpperCodePage(c.text), c.upper);
    }
}

// Letter case ignored; what is neither letter nor digit, then digits, Latin
// and Cyrillic letters; Cyrillic by its alphabet, with the letters of the
// other Cyrillic alphabets after the letter they follow there.
TEST(CodePage, OrdersTextsAsABulgarianReaderLooksForThem)
{
    const std::vector<std::string> sorted = {
        "- тире", "№ 5", "10", "9",  "Apple", "apple", "Zebra", "г",    "Ґанок", "Ѓ", "д",
        "Е",      "ежко", "Ёлха", "ёлха", "Єва",   "ж",     "И",    "Іва", "Їжак", "Й", "я", "ЯМА",
    };
    std::vector<std::string> texts(sorted.rbegin(), sorted.rend());
    std::rotate(texts.begin(), texts.begin() + 7, texts.end());
    std::sort(texts.begin(), texts.end(),
              [](const std::string &a, const std::string &b) { return CompareCodePageText(a, b) < 0; });
    EXPECT_EQ(texts, sorted);
    EXPECT_EQ(CompareCodePageText("Дюля", "Дюля"), 0);
    EXPECT_GT(CompareCodePageText("ёлха", "Ёлха"), 0);
}

} // namespace
