/*
 * Converts decimal text to an int with range checking, adding up the digits in a long long.
 */
#include "MtGlobal.h"

#include <climits>

bool MtTextToInt(const std::string &text, int &value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return false;
    long long result = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
        // Allowing one past INT_MAX lets "-2147483648" through and stops long digit runs from
        // overflowing; "2147483648" is then refused by the final range check.
        if (result > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        result = -result;
    if (result > INT_MAX || result < INT_MIN)
        return false;
    value = static_cast<int>(result);
    return true;
}
