// Base64 (RFC 2045) as the mail transport writes it: the standard alphabet,
// "=" padding, no line breaks.
#pragma once

#include <string>

// The Base64 form of the bytes.
std::string EncodeBase64(const std::string &bytes);
