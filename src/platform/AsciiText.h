// ASCII case folding and comparison of names: only the letters a to z and
// A to Z fold, every other byte (UTF-8 included) compares as it is.
// Header-only, so that the mail transport can use it without any other
// dependency.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

inline char UpperAsciiChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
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
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAsciiChar(a[i]) != UpperAsciiChar(b[i]))
            return false;
    return true;
}
