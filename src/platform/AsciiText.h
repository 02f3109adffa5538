// The text helpers that every library of the system shares: ASCII case
// folding and comparison of names, trimming, and printf-style formatting.
// Only the letters a to z and A to Z fold; every other byte (UTF-8 included)
// is kept and compares as it is. Header-only, so that the mail transport can
// use it without any other dependency.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

// --- Case ---------------------------------------------------------------------

inline char UpperAsciiChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline char LowerAsciiChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Upper-cases the letters a to z; every other character is kept.
inline std::string UpperAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), UpperAsciiChar);
    return text;
}

// Compares two names without regard to the case of the letters a to z; every
// other character must match exactly.
inline bool SameNameAscii(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(),
                         [](char x, char y) { return UpperAsciiChar(x) == UpperAsciiChar(y); });
}

// --- Trimming -----------------------------------------------------------------

// The bytes that trimming removes unless told otherwise: 0 to 32, the space
// and every control character.
inline bool IsSpaceOrControl(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

using TTrimmedChar = bool (*)(char);

inline std::string_view TrimLeftView(std::string_view text, TTrimmedChar trimmed = IsSpaceOrControl)
{
    size_t first = 0;
    while (first < text.size() && trimmed(text[first]))
        ++first;
    return text.substr(first);
}

inline std::string_view TrimRightView(std::string_view text, TTrimmedChar trimmed = IsSpaceOrControl)
{
    size_t last = text.size();
    while (last > 0 && trimmed(text[last - 1]))
        --last;
    return text.substr(0, last);
}

inline std::string_view TrimView(std::string_view text, TTrimmedChar trimmed = IsSpaceOrControl)
{
    return TrimRightView(TrimLeftView(text, trimmed), trimmed);
}

// Copies without the trimmed bytes at both ends, at the start or at the end.
inline std::string TrimText(std::string_view text)
{
    return std::string(TrimView(text));
}

inline std::string TrimLeftText(std::string_view text)
{
    return std::string(TrimLeftView(text));
}

inline std::string TrimRightText(std::string_view text)
{
    return std::string(TrimRightView(text));
}

// --- Formatting ---------------------------------------------------------------

// Formats like printf into a std::string.
inline std::string FormatText(const char *format, ...) __attribute__((format(printf, 1, 2)));

inline std::string FormatText(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    if (size > 0) {
        result.resize(static_cast<size_t>(size) + 1);
        std::vsnprintf(result.data(), result.size(), format, args);
        result.resize(static_cast<size_t>(size));
    }
    va_end(args);
    return result;
}
