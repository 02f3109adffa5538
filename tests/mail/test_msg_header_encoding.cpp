// Header encoding: encoded words, runs, the 75-character limit, the letters,
// and the default charset answer by the system language.
#include "MtCoderHeader.h"
#include "MtCoderMIME.h"

#include "MsgTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

std::string EncodeUtf8B(const std::string &value, const std::string &specials = "")
{
    return EncodeHeaderValue(value, specials, 'B', TTransfer::bit8, "utf-8");
}

using Words = std::vector<std::string>;

Words SplitWords(const std::string &encoded)
{
    Words words;
    size_t start = 0;
    while (true) {
        const size_t end = encoded.find("\r\n\t", start);
        words.push_back(encoded.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return words;
        start = end + 3;
    }
}

struct EncodeCase
{
    const char *value;
    const char *specials;
    char letter;
    const char *charSet;
    const char *expected;
};

void PrintTo(const EncodeCase &c, std::ostream *os)
{
    *os << CaseLabel(c.value);
}

class EncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTable, GivesTheValueWithEncodedWordsWhereNeeded)
{
    const EncodeCase &c = GetParam();
    EXPECT_EQ(EncodeHeaderValue(c.value, c.specials, c.letter, TTransfer::bit8, c.charSet), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    HeaderEncoding, EncodeTable,
    ::testing::Values(
        // ASCII words stay; the word with 8-bit bytes alone becomes an encoded word.
        EncodeCase{"ORDER 123 «X»", "", 'B', "utf-8", "ORDER 123 =?utf-8?B?wqtYwrs=?="},
        // Neighbouring words that need encoding form one run, the space inside it.
        EncodeCase{"ÄÖ ÜÉ", "", 'B', "utf-8", "=?utf-8?B?w4TDliDDnMOJ?="},
        // White space around a run is copied, not encoded.
        EncodeCase{"  Ä  b ", "", 'B', "utf-8", "  =?utf-8?B?w4Q=?=  b "},
        // Letter "8": the value is returned unchanged, whatever its bytes.
        EncodeCase{"Ä\x01\x7f\xff x", "", '8', "utf-8", "Ä\x01\x7f\xff x"},
        // Q form: space "_", encode set and "=", "?", "_" as "=XX", the rest unchanged.
        EncodeCase{"Ä_=? b", "", 'Q', "ISO-8859-1", "=?ISO-8859-1?Q?=C3=84=5F=3D=3F?= b"},
        EncodeCase{"aé b_c", "", 'q', "utf-8", "=?utf-8?q?a=C3=A9?= b_c"},
        EncodeCase{"Ä Ö", "", 'Q', "utf-8", "=?utf-8?Q?=C3=84_=C3=96?="},
        // Any other letter selects Base64 and is written unchanged.
        EncodeCase{"é", "", 'X', "utf-8", "=?utf-8?X?w6k=?="},
        // Address specials make a word need encoding; the specials are Q-escaped.
        EncodeCase{"Smith, Jöhn", "()<>@,;:\\\".[]", 'Q', "utf-8", "=?utf-8?Q?Smith=2C_J=C3=B6hn?="},
        EncodeCase{"Smith, John", "", 'B', "utf-8", "Smith, John"},
        EncodeCase{"", "", 'B', "utf-8", ""}));

TEST(HeaderEncoding, Base64RunOf45BytesFillsOneWordOf72Characters)
{
    std::string euros;
    for (int i = 0; i < 15; ++i)
        euros += "€"; // 3 bytes each
    const std::string encoded = EncodeUtf8B(euros);
    ASSERT_EQ(SplitWords(encoded).size(), 1u);
    EXPECT_EQ(encoded.size(), 72u);
    EXPECT_EQ(encoded, "=?utf-8?B?" + EncodeBase64(euros) + "?=");
}

TEST(HeaderEncoding, Base64RunOf46BytesGivesTwoWordsTheSecondOnePaddedGroup)
{
    std::string run;
    for (int i = 0; i < 15; ++i)
        run += "€";
    run += "x";
    // The first word carries the first 45 bytes, as in the test above.
    const std::string first = "=?utf-8?B?" + EncodeBase64(run.substr(0, 45)) + "?=";
    EXPECT_EQ(first.size(), 72u);
    EXPECT_EQ(SplitWords(EncodeUtf8B(run)), (Words{first, "=?utf-8?B?eA==?="}));
}

// The bytes an encoded word carries.
std::string DecodeWord(const std::string &word)
{
    const size_t q1 = word.find('?', 2);
    const char letter = word[q1 + 1];
    const std::string text = word.substr(q1 + 3, word.size() - q1 - 5);
    std::string bytes;
    if (letter == 'Q' || letter == 'q') {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '=') {
                bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                bytes += text[i] == '_' ? ' ' : text[i];
            }
        }
        return bytes;
    }
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        buffer = (buffer << 6) | static_cast<unsigned>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return bytes;
}

// True when the bytes are whole UTF-8 characters.
bool WholeUtf8(const std::string &bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (len == 0 || i + len > bytes.size())
            return false;
        i += len;
    }
    return true;
}

// Every encoded word holds whole UTF-8 characters and is at most 75
// characters long, for characters of every length and both forms; the words
// together carry the run.
TEST(HeaderEncoding, EncodedWordsHoldWholeCharactersAndStayWithin75)
{
    const std::vector<std::string> characters = {"é", "Ж", "€", "😀", "a", " "};
    for (const char letter : {'B', 'Q'}) {
        for (const std::string &ch : characters) {
            for (int count = 1; count <= 60; ++count) {
                std::string value = "é"; // makes the word need encoding
                for (int i = 0; i < count; ++i)
                    value += ch;
                value += "ü";
                const std::string encoded = EncodeHeaderValue(value, "", letter, TTransfer::bit8, "utf-8");
                std::string decoded;
                for (const std::string &word : SplitWords(encoded)) {
                    SCOPED_TRACE(word);
                    ASSERT_LE(word.size(), 75u);
                    ASSERT_EQ(word.rfind("=?utf-8?", 0), 0u);
                    const std::string bytes = DecodeWord(word);
                    ASSERT_TRUE(WholeUtf8(bytes));
                    decoded += bytes;
                }
                EXPECT_EQ(decoded, value);
            }
        }
    }
}

TEST(HeaderEncoding, RunOfTwoByteCharactersIsCutBetweenCharacters)
{
    // 23 two-byte characters: 46 bytes; the first word takes 22 characters
    // (44 bytes), as 45 bytes would cut the 23rd in half.
    std::string run, first22;
    for (int i = 0; i < 23; ++i)
        run += "Ж";
    for (int i = 0; i < 22; ++i)
        first22 += "Ж";
    EXPECT_EQ(SplitWords(EncodeUtf8B(run)),
              (Words{"=?utf-8?B?" + EncodeBase64(first22) + "?=", "=?utf-8?B?" + EncodeBase64("Ж") + "?="}));
}

TEST(HeaderEncoding, ValueOf100KilobytesKeepsEveryWordWithin75)
{
    std::string value;
    while (value.size() < 100 * 1024)
        value += "Плащане по договор № 15 ORDER 123 «X» ";
    const std::string encoded = EncodeUtf8B(value);
    size_t start = 0;
    size_t words = 0;
    while ((start = encoded.find("=?utf-8?B?", start)) != std::string::npos) {
        const size_t end = encoded.find("?=", start + 10);
        ASSERT_NE(end, std::string::npos);
        ASSERT_LE(end + 2 - start, 75u);
        start = end + 2;
        ++words;
    }
    EXPECT_GT(words, 1000u);
}

TEST(HeaderEncoding, ByteOutsideUtf8IsOneCharacter)
{
    // Bytes that are no UTF-8 (continuation bytes without a lead) still give
    // words of at most 75 characters.
    const std::string value(200, '\x80');
    for (const std::string &word : SplitWords(EncodeUtf8B(value)))
        EXPECT_LE(word.size(), 75u);
}

struct CharsetCase
{
    const char *locale;
    const char *charSet;
    TTransfer transfer;
    char letter;
};

void PrintTo(const CharsetCase &c, std::ostream *os)
{
    *os << CaseLabel(c.locale);
}

class CharsetTable : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetTable, DefaultAnswerFollowsTheSystemLanguage)
{
    const CharsetCase &c = GetParam();
    const TMtHeaderCharset answer = ChooseHeaderCharsetForLocale(c.locale);
    EXPECT_EQ(answer.CharSet, c.charSet);
    EXPECT_EQ(answer.Transfer, c.transfer);
    EXPECT_EQ(answer.Letter, c.letter);
}

INSTANTIATE_TEST_SUITE_P(
    HeaderEncoding, CharsetTable,
    ::testing::Values(CharsetCase{"zh_CN.UTF-8", "GB2312", TTransfer::bit8, 'B'},
                      CharsetCase{"zh_TW.UTF-8", "Big5", TTransfer::bit8, 'B'},
                      CharsetCase{"zh_HK", "Big5", TTransfer::bit8, 'B'},
                      CharsetCase{"ja_JP.UTF-8", "ISO-2022-JP", TTransfer::iso2022jp, 'B'},
                      CharsetCase{"ko_KR.EUC-KR", "EUC-KR", TTransfer::bit8, 'B'},
                      CharsetCase{"bg_BG.UTF-8", "ISO-8859-1", TTransfer::bit8, 'Q'},
                      CharsetCase{"C", "ISO-8859-1", TTransfer::bit8, 'Q'},
                      CharsetCase{"", "ISO-8859-1", TTransfer::bit8, 'Q'}));

TEST(HeaderEncoding, SystemLanguageComesFromTheEnvironment)
{
    ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", "ko_KR.UTF-8");
    EXPECT_EQ(ChooseHeaderCharset().CharSet, "EUC-KR");
    {
        ScopedEnv japanese("LC_MESSAGES", "ja_JP.UTF-8");
        EXPECT_EQ(ChooseHeaderCharset().CharSet, "ISO-2022-JP");
        ScopedEnv german("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(ChooseHeaderCharset().CharSet, "ISO-8859-1");
    }
    ScopedEnv none("LANG", nullptr);
    EXPECT_EQ(ChooseHeaderCharset().CharSet, "ISO-8859-1");
}

TEST(HeaderEncoding, Iso2022jpTransferPassesTextUnchanged)
{
    EXPECT_EQ(EncodeHeaderValue("Ä b", "", 'B', TTransfer::iso2022jp, "ISO-2022-JP"),
              "=?ISO-2022-JP?B?w4Q=?= b");
}

TEST(HeaderEncoding, Base64IsTheStandardForm)
{
    EXPECT_EQ(EncodeBase64(""), "");
    EXPECT_EQ(EncodeBase64("f"), "Zg==");
    EXPECT_EQ(EncodeBase64("fo"), "Zm8=");
    EXPECT_EQ(EncodeBase64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(EncodeBase64("\xff\xfe\x00"), "//4=");
}

} // namespace
