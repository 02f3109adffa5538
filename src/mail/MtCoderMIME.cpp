/*
 * Encodes bytes as Base64, four characters for every three bytes, and splits one text line into
 * quoted-printable lines. Both functions are stateless.
 */
#include "MtCoderMIME.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string EncodeBase64(const std::string &bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    const size_t n = bytes.size();
    // Each 3 bytes form one 24-bit value that is read as four 6-bit indexes. A tail of 1 or 2
    // bytes is padded below. Example: "Ma" gives 0x4D6100, with indexes 19, 22 and 4, so the
    // output is "TWE=".
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16)
                           | (static_cast<unsigned char>(bytes[i + 1]) << 8)
                           | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (n - i == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16)
                           | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::vector<std::string> EncodeQuotedPrintableLine(const std::string &line)
{
    static const char hex[] = "0123456789ABCDEF";
    constexpr size_t kMaxLength = 76; // the soft break "=" included
    std::vector<std::string> out(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        const bool last = i + 1 == line.size();
        // A blank or TAB is literal except as the last byte, where it becomes "=20" or "=09".
        const bool literal = (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last);
        std::string piece = literal ? std::string(1, static_cast<char>(b))
                                    : std::string{'=', hex[b >> 4], hex[b & 15]};
        // The last line may fill all 76 characters; any other keeps one for "=".
        const size_t room = last ? kMaxLength : kMaxLength - 1;
        // A piece is never split, so "=XX" stays on one line. Example: 76 literal bytes fit on one
        // line, since the last byte may use the 76th place. 80 bytes give 75 bytes plus "=", then
        // a line of 5.
        if (out.back().size() + piece.size() > room) {
            out.back() += '=';
            out.emplace_back();
        }
        out.back() += piece;
    }
    return out;
}
