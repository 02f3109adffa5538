#include "CodePage.h"

#include <iconv.h>

#include <cerrno>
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

} // namespace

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
