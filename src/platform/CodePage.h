// The system code page of Pellax, Windows-1251, and its conversions.
// Internal text is UTF-8; Windows-1251 bytes cross only the boundaries that
// hold them (the connection settings file, stored settings, text BLOBs).
#pragma once

#include <string>
#include <string_view>

// Windows-1251 bytes to UTF-8. Every byte has a character except 0x98, which
// the code page leaves unassigned; it becomes U+FFFD.
std::string Win1251ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1251. A character the code page does not hold, and a byte
// sequence that is not UTF-8, becomes '?' (one per character or bad byte).
std::string Utf8ToWin1251(std::string_view text);

// Upper-casing as the system code page does it: every character that
// Windows-1251 holds is replaced by its capital when the code page holds that
// too (a-z, а-я, ё, і, ї, є, ў, ґ, ј, ѕ, ђ, ѓ, љ, њ, ќ, ћ, џ); a character
// outside the code page, and a byte that is not UTF-8, stays as it is.
std::string UpperCodePage(std::string_view text);

// Compares two texts as a list is ordered for its Bulgarian reader: the case
// of letters does not count (both are upper-cased as UpperCodePage does), and
// letter by letter what is neither letter nor digit comes first, then digits,
// Latin letters and Cyrillic letters, these in the order of the alphabet (Ё
// after Е, the letters of other Cyrillic alphabets after the letter they
// follow there). Texts equal but for case stand capitals first. Negative,
// zero or positive as `a` stands before, with or after `b`.
int CompareCodePageText(std::string_view a, std::string_view b);
