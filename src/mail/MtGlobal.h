// Shared values and helpers of the mail transport: the special time values
// and the integer conversion of address pieces. Formatting and trimming are
// the system's shared ones (AsciiText.h).
#pragma once

#include <string>

// Time values are milliseconds; these two stand for the connection's default
// and for "no limit".
constexpr int MtTimeoutDefault = -1;
constexpr int MtTimeoutInfinite = -2;

// The integer conversion used for address pieces: an optional sign followed
// by one or more decimal digits and nothing else. Returns false for any other
// text or a value that does not fit into an int.
bool MtTextToInt(const std::string &text, int &value);
