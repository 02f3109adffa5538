// Header encoding: how a header value with 8-bit bytes becomes RFC 2047
// encoded words, and how the charset and encoding for them are chosen.
#pragma once

#include <functional>
#include <string>

// The transfer kind of header values (and body lines). Only iso2022jp changes
// anything: the text is first converted with ConvertToIso2022jp.
enum class TTransfer { bit7, bit8, iso2022jp };

// The answers of the header-charset question: transfer kind, encoding letter
// ("Q"/"q" quoted-printable, "8" no encoding, any other letter Base64) and the
// charset name written into every encoded word.
struct TMtHeaderCharset
{
    TTransfer Transfer = TTransfer::bit8;
    char Letter = 'B';
    std::string CharSet;
};

// The application's handler: receives the default answers and may change any.
using TMtInitializeIsoEvent =
    std::function<void(TTransfer &transfer, char &headerEncoding, std::string &charSet)>;

// White space of header values: space, TAB, CR, LF.
bool IsHeaderWhiteSpace(char c);

// The default answer for a locale name such as "ja_JP.UTF-8": by the primary
// language, "GB2312" (Chinese of China), "Big5" (other Chinese),
// "ISO-2022-JP" with iso2022jp (Japanese), "EUC-KR" (Korean), else
// "ISO-8859-1" with the letter "Q". Transfer starts as bit8, the letter as "B".
TMtHeaderCharset ChooseHeaderCharsetForLocale(const std::string &localeName);

// The locale whose language the system uses for messages: LC_ALL, LC_MESSAGES,
// then LANG from the environment; "C" when none is set.
std::string SystemLocaleName();

// The default answer for the system locale.
TMtHeaderCharset ChooseHeaderCharset();

// The text converted from Shift-JIS to ISO-2022-JP. The conversion tables are
// not carried by this build: the text is returned unchanged, so on a
// Japanese-language system text goes out as on any other system.
std::string ConvertToIso2022jp(const std::string &text);

// The value with encoded words for its words that hold bytes 0-31, 127-255 or
// one of `specials`. Encoded words hold whole UTF-8 characters and are at most
// 75 characters long (as long as one character fits); consecutive words of a
// run are joined by "\r\n\t".
std::string EncodeHeaderValue(const std::string &value, const std::string &specials, char letter,
                              TTransfer transfer, const std::string &charSet);
