#include "CodePage.h"

#include <iconv.h>

#include <array>
#include <cerrno>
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

// The characters of Windows-1251 and their capitals within the code page,
// taken from iconv and the C library's Unicode case mapping.
class CodePageCapitals
{
public:
    CodePageCapitals()
    {
        locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8 == static_cast<locale_t>(nullptr))
            throw std::runtime_error("the C.UTF-8 locale is missing");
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
        freelocale(utf8);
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

} // namespace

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
