/*
 * One left-to-right scan copies the text into driverText. Quoted texts, comments and "::" pass
 * through unchanged, and each placeholder becomes "?".
 */
#include "SqlPlaceholders.h"

#include <algorithm>

namespace {

bool IsNameChar(unsigned char c)
{
    // Bytes from 0x80 up count as name characters, so a UTF-8 letter is taken whole.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
           || c >= 0x80;
}

} // namespace

void ParsePlaceholders(const std::string &text, std::vector<std::string> &names, std::string &driverText)
{
    names.clear();
    driverText.clear();
    driverText.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    auto copyUntil = [&](size_t end) {
        // Clamping lets a not-found position (npos) mean the rest of the text.
        end = std::min(end, n);
        driverText.append(text, i, end - i);
        i = end;
    };
    while (i < n) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            const size_t close = text.find(c, i + 1);
            // An unclosed quote runs to the end. A doubled quote such as 'it''s' reads as two
            // quoted texts back to back.
            copyUntil(close == std::string::npos ? n : close + 1);
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            // The newline itself is left for the loop to copy.
            copyUntil(text.find('\n', i));
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t close = text.find("*/", i + 2);
            copyUntil(close == std::string::npos ? n : close + 2);
        } else if (c == ':' && i + 1 < n && text[i + 1] == ':') {
            copyUntil(i + 2);
        } else if (c == ':' && i + 1 < n && IsNameChar(static_cast<unsigned char>(text[i + 1]))) {
            size_t end = i + 1;
            while (end < n && IsNameChar(static_cast<unsigned char>(text[end])))
                ++end;
            // For example, "id = :id" gives the name "id" and the text "id = ?".
            names.push_back(text.substr(i + 1, end - i - 1));
            driverText += '?';
            i = end;
        } else {
            driverText += c;
            ++i;
        }
    }
}
