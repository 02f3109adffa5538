// Base64 (RFC 2045) as the mail transport writes it: the standard alphabet,
// "=" padding, no line breaks.
#pragma once

#include <string>
#include <vector>

// The Base64 form of the bytes.
std::string EncodeBase64(const std::string &bytes);

// One line of text in quoted-printable form (RFC 2045 6.7): the bytes 33 to
// 126 but "=" stand for themselves, and so do blanks and TABs but at the
// end of the line; every other byte is "=" and two upper-case hex digits.
// Lines of at most 76 characters, each but the last ending in the soft break
// "=". An empty line gives one empty line.
std::vector<std::string> EncodeQuotedPrintableLine(const std::string &line);
