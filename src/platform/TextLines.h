// Text cut into lines as the system's string lists take it. Header-only, so
// that the mail transport can use it without any other dependency.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines of a text: cut at every CR LF, CR or LF; a NUL byte ends the
// text; a line break at the very end adds no empty line. Bytes stay as they
// are.
inline std::vector<std::string> SplitTextLines(std::string_view text)
{
    std::vector<std::string> lines;
    const size_t end = text.find('\0');
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}
