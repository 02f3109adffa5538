#include "CodePage.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <compare>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <unordered_map>
#include <stdexcept>

namespace {

// One iconv conversion descriptor, closed with its owner.
class IconvHandle
{
public:
    IconvHandle(const char *to, const char *from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~IconvHandle() { iconv_close(m_cd); }
    IconvHandle(const IconvHandle &) = delete;
    IconvHandle &operator=(const IconvHandle &) = delete;

    // Converts one piece; returns false when the input at `in` cannot be
    // converted (invalid or unrepresentable), leaving `in` at that place.
    bool Convert(const char *&in, size_t &inLeft, std::string &out)
    {
        char buffer[1024];
        while (inLeft > 0) {
            char *dst = buffer;
            size_t dstLeft = sizeof buffer;
            char *src = const_cast<char *>(in);
            size_t rc = iconv(m_cd, &src, &inLeft, &dst, &dstLeft);
            in = src;
            out.append(buffer, dst - buffer);
            if (rc == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
                return false;
            }
        }
        return true;
    }

private:
    iconv_t m_cd;
};

// Length of the well-formed UTF-8 sequence at `p` (at most `left` bytes), or 1
// when it is not one: a character outside the code page is skipped whole, a
// bad byte alone.
size_t Utf8SequenceLength(const char *p, size_t left)
{
    const auto lead = static_cast<unsigned char>(p[0]);
    size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    if (length > left)
        return 1;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            return 1;
    return length;
}

// The code point of the UTF-8 sequence of `length` bytes at `p`.
char32_t DecodeUtf8(const char *p, size_t length)
{
    const auto lead = static_cast<unsigned char>(p[0]);
    if (length == 1)
        return lead;
    char32_t cp = lead & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
    return cp;
}

// The C library's Unicode character classes and case mapping (the C.UTF-8
// locale), made once and freed at the end of the process.
class Utf8Locale
{
public:
    static locale_t CType()
    {
        static const Utf8Locale locale;
        return locale.m_locale;
    }

private:
    Utf8Locale() : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)))
    {
        if (m_locale == static_cast<locale_t>(nullptr))
            throw std::runtime_error("the C.UTF-8 locale is missing");
    }
    ~Utf8Locale() { freelocale(m_locale); }
    Utf8Locale(const Utf8Locale &) = delete;
    Utf8Locale &operator=(const Utf8Locale &) = delete;

    locale_t m_locale;
};

// The characters of Windows-1251 and their capitals within the code page,
// taken from iconv and the C library's Unicode case mapping.
class CodePageCapitals
{
public:
    CodePageCapitals()
    {
        const locale_t utf8 = Utf8Locale::CType();
        std::unordered_map<char32_t, std::string> inCodePage;
        for (int b = 0; b < 256; ++b) {
            const std::string utf8Text = Win1251ToUtf8(std::string(1, static_cast<char>(b)));
            inCodePage.emplace(DecodeUtf8(utf8Text.data(), utf8Text.size()), utf8Text);
        }
        for (const auto &[cp, text] : inCodePage) {
            const auto upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8));
            const auto capital = inCodePage.find(upper);
            if (upper != cp && capital != inCodePage.end())
                m_capitals.emplace(text, capital->second);
        }
    }

    // The capital of one UTF-8 character, or nullptr when it has none here.
    const std::string *Capital(const std::string &character) const
    {
        const auto found = m_capitals.find(character);
        return found == m_capitals.end() ? nullptr : &found->second;
    }

private:
    std::unordered_map<std::string, std::string> m_capitals;
};

// Where a character of an upper-cased text stands in a list: first what is
// neither letter nor digit, then digits, Latin letters (and other non-Cyrillic
// letters), and Cyrillic letters last; within each group in order of the
// character's code, except the Cyrillic capitals, which follow the alphabet.
struct TSortWeight
{
    int group = 0;
    char32_t rank = 0;

    auto operator<=>(const TSortWeight &) const = default;
};

constexpr char32_t kCyrillicFirst = 0x0400;
constexpr char32_t kCyrillicLast = 0x04FF;
constexpr char32_t kCapitalA = 0x0410; // А; А to Я stand in the order of the alphabet
constexpr char32_t kCapitalYa = 0x042F; // Я

// The rank of a Cyrillic letter: the letters А to Я four apart, so that
// those of other Cyrillic alphabets fit in after the letter they follow
// there (Ё, Є after Е; Ґ, Ѓ after Г; І, Ї after И; and so on); every other
// Cyrillic character after Я, in code order.
char32_t CyrillicRank(char32_t cp)
{
    const auto after = [](char32_t letter, char32_t step) { return (letter - kCapitalA) * 4 + step; };
    switch (cp) {
    case 0x0401: return after(0x0415, 1); // Ё after Е
    case 0x0404: return after(0x0415, 2); // Є
    case 0x0490: return after(0x0413, 1); // Ґ after Г
    case 0x0403: return after(0x0413, 2); // Ѓ
    case 0x0402: return after(0x0414, 1); // Ђ after Д
    case 0x0405: return after(0x0417, 1); // Ѕ after З
    case 0x0406: return after(0x0418, 1); // І after И
    case 0x0407: return after(0x0418, 2); // Ї
    case 0x0408: return after(0x0419, 1); // Ј after Й
    case 0x040C: return after(0x041A, 1); // Ќ after К
    case 0x0409: return after(0x041B, 1); // Љ after Л
    case 0x040A: return after(0x041D, 1); // Њ after Н
    case 0x040B: return after(0x0422, 1); // Ћ after Т
    case 0x040E: return after(0x0423, 1); // Ў after У
    case 0x040F: return after(0x0427, 1); // Џ after Ч
    default:
        break;
    }
    if (cp >= kCapitalA && cp <= kCapitalYa)
        return after(cp, 0);
    return after(kCapitalYa, 4) + cp;
}

TSortWeight SortWeight(char32_t cp)
{
    if (cp >= U'0' && cp <= U'9')
        return {1, cp};
    if (cp >= kCyrillicFirst && cp <= kCyrillicLast && iswalpha_l(static_cast<wint_t>(cp), Utf8Locale::CType()))
        return {3, CyrillicRank(cp)};
    if (iswalpha_l(static_cast<wint_t>(cp), Utf8Locale::CType()))
        return {2, cp};
    return {0, cp};
}

} // namespace

int CompareCodePageText(std::string_view a, std::string_view b)
{
    const std::string upperA = UpperCodePage(a);
    const std::string upperB = UpperCodePage(b);
    size_t i = 0;
    size_t j = 0;
    while (i < upperA.size() && j < upperB.size()) {
        const size_t lengthA = Utf8SequenceLength(upperA.data() + i, upperA.size() - i);
        const size_t lengthB = Utf8SequenceLength(upperB.data() + j, upperB.size() - j);
        const TSortWeight weightA = SortWeight(DecodeUtf8(upperA.data() + i, lengthA));
        const TSortWeight weightB = SortWeight(DecodeUtf8(upperB.data() + j, lengthB));
        if (weightA != weightB)
            return weightA < weightB ? -1 : 1;
        i += lengthA;
        j += lengthB;
    }
    if (i < upperA.size() || j < upperB.size())
        return i < upperA.size() ? 1 : -1;
    // Equal but for the case of letters: in code order, so capitals first.
    const int byCode = a.compare(b);
    return byCode < 0 ? -1 : byCode > 0 ? 1 : 0;
}

std::string UpperCodePage(std::string_view text)
{
    static const CodePageCapitals capitals;
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = Utf8SequenceLength(text.data() + i, text.size() - i);
        const std::string character(text.substr(i, length));
        const std::string *capital = capitals.Capital(character);
        out += capital ? *capital : character;
        i += length;
    }
    return out;
}

std::string Win1251ToUtf8(std::string_view bytes)
{
    IconvHandle cd("UTF-8", "WINDOWS-1251");
    std::string out;
    out.reserve(bytes.size() * 2);
    const char *in = bytes.data();
    size_t left = bytes.size();
    while (!cd.Convert(in, left, out)) {
        out += "\xEF\xBF\xBD";
        ++in;
        --left;
    }
    return out;
}

std::string Utf8ToWin1251(std::string_view text)
{
    IconvHandle cd("WINDOWS-1251", "UTF-8");
    std::string out;
    out.reserve(text.size());
    const char *in = text.data();
    size_t left = text.size();
    while (!cd.Convert(in, left, out)) {
        const size_t skip = Utf8SequenceLength(in, left);
        out += '?';
        in += skip;
        left -= skip;
    }
    return out;
}
