/*
 * Turns the raw bytes of a text column into UTF-8. Bytes that already pass a strict UTF-8 check
 * are returned unchanged; otherwise they are converted from Windows-1251, unless they hold 0x98.
 * UndecodableTextMessage words the failure for a field.
 */
#include "LegacyText.h"

#include "CodePage.h"

namespace {

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool IsUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int more = 0;
        // The smallest code point that a sequence of this length may encode; a smaller one is an
        // overlong form, e.g. C0 80 decodes to 0 and is refused.
        unsigned min = 0;
        unsigned cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            // A sequence cut off by the end of the text is invalid.
            if (i + k >= text.size())
                return false;
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

} // namespace

std::optional<std::string> DecodeLegacyText(std::string_view bytes)
{
    if (IsUtf8(bytes))
        return std::string(bytes);
    if (bytes.find('\x98') != std::string_view::npos)
        return std::nullopt;
    return Win1251ToUtf8(bytes);
}

std::string UndecodableTextMessage(const std::string &fieldName)
{
    return "The text of field " + fieldName +
           " is neither UTF-8 nor Windows-1251 (it holds the byte 0x98, which Windows-1251 leaves unassigned)";
}
