// Shared helpers of the mail transport: printf-style formatting of message
// texts, the special time values and trimming.
#pragma once

#include <string>

// Time values are milliseconds; these two stand for the connection's default
// and for "no limit".
constexpr int MtTimeoutDefault = -1;
constexpr int MtTimeoutInfinite = -2;

// Formats like printf into a std::string.
std::string MtFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Removes every byte from 0 to 32 (space and control characters) at both ends.
std::string MtTrim(const std::string &text);

// The integer conversion used for address pieces: an optional sign followed
// by one or more decimal digits and nothing else. Returns false for any other
// text or a value that does not fit into an int.
bool MtTextToInt(const std::string &text, int &value);
