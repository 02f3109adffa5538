/*
 * Turns header values into RFC 2047 encoded words and picks the charset and encoding letter for
 * them from the locale. EncodeHeaderValue splits the value into blank-separated words and gathers
 * each run of consecutive words that need encoding. It hands each run to EncodeRun, which cuts the
 * run at whole-character boundaries (CharLength) into words of at most kMaxEncodedWord characters,
 * encoding each piece with EncodeQ or EncodeBase64 by the letter. ChooseHeaderCharset reads the
 * locale from the environment and maps its language to a charset, a transfer kind and a letter.
 */
#include "MtCoderHeader.h"

#include "AsciiText.h"
#include "MtCoderMIME.h"

#include <cstdlib>

namespace {

// The length limit of one encoded word from "=?" through "?=" inclusive; EncodeRun counts the
// closing "?=" as the 2 in its checks.
const size_t kMaxEncodedWord = 75;

bool NeedsEncoding(const std::string &word, const std::string &specials)
{
    for (char c : word) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 32 || b >= 127 || specials.find(c) != std::string::npos)
            return true;
    }
    return false;
}

// Length of the character that starts at `pos`: a UTF-8 lead byte with its
// continuation bytes as far as they are present, otherwise the byte alone.
size_t CharLength(const std::string &s, size_t pos)
{
    const unsigned char b = static_cast<unsigned char>(s[pos]);
    // Lead bytes 0xC0-0xDF, 0xE0-0xEF and 0xF0-0xF7 announce 2, 3 and 4 bytes. The count stops
    // early at the end of the string or at a byte that is not 10xxxxxx, so a broken sequence never
    // swallows the next character.
    size_t want = 1;
    if (b >= 0xC0 && b <= 0xDF)
        want = 2;
    else if (b >= 0xE0 && b <= 0xEF)
        want = 3;
    else if (b >= 0xF0 && b <= 0xF7)
        want = 4;
    size_t len = 1;
    while (len < want && pos + len < s.size()
           && (static_cast<unsigned char>(s[pos + len]) & 0xC0) == 0x80)
        ++len;
    return len;
}

std::string EncodeQ(const std::string &bytes, const std::string &specials)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        // A blank becomes "_", so a literal "_" must itself be encoded below, as must "=" and "?",
        // which delimit the encoded word.
        if (c == ' ') {
            out += '_';
        } else if (b < 32 || b >= 127 || c == '=' || c == '?' || c == '_'
                   || specials.find(c) != std::string::npos) {
            out += '=';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Writes one run as encoded words, each holding whole characters.
std::string EncodeRun(const std::string &run, const std::string &specials, char letter,
                      const std::string &charSet)
{
    const bool q = letter == 'Q' || letter == 'q';
    const std::string prefix = "=?" + charSet + "?" + std::string(1, letter) + "?";
    std::string out = prefix;
    size_t wordLength = prefix.size(); // prefix and the pieces so far
    std::string pending;                // Base64: bytes of the current word
    size_t pos = 0;
    while (pos < run.size()) {
        const size_t len = CharLength(run, pos);
        const std::string ch = run.substr(pos, len);
        pos += len;
        if (q) {
            const std::string piece = EncodeQ(ch, specials);
            // Closes the word when this piece plus "?=" would pass 75. The first test keeps at
            // least one piece per word, so a piece longer than the room still goes out. Example:
            // with charset "ISO-8859-1" the prefix is 15 characters, leaving 58 for pieces.
            if (wordLength > prefix.size() && wordLength + piece.size() + 2 > kMaxEncodedWord) {
                out += "?=\r\n\t" + prefix;
                wordLength = prefix.size();
            }
            out += piece;
            wordLength += piece.size();
        } else {
            // The Base64 length of the word if this character joins it. Example: the prefix
            // "=?Big5?B?" is 9 characters, leaving room for 64 Base64 characters, which is 48
            // bytes, since (48 + 2) / 3 * 4 = 64.
            const size_t grown = (pending.size() + ch.size() + 2) / 3 * 4;
            if (!pending.empty() && prefix.size() + grown + 2 > kMaxEncodedWord) {
                // Bytes are encoded only when the word is cut, so Base64 never splits a character
                // across two words.
                out += EncodeBase64(pending) + "?=\r\n\t" + prefix;
                pending.clear();
            }
            pending += ch;
        }
    }
    if (!q)
        out += EncodeBase64(pending);
    out += "?=";
    return out;
}

} // namespace

bool IsHeaderWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

TMtHeaderCharset ChooseHeaderCharsetForLocale(const std::string &localeName)
{
    TMtHeaderCharset answer;
    answer.Transfer = TTransfer::bit8;
    answer.Letter = 'B';
    // Example: "zh_TW.UTF-8" gives language "zh" and territory "TW", so "Big5". A bare "zh" has an
    // empty territory and also gets "Big5".
    const size_t langEnd = localeName.find_first_of("_.@");
    const std::string language = localeName.substr(0, langEnd);
    std::string territory;
    if (langEnd != std::string::npos && localeName[langEnd] == '_') {
        const size_t end = localeName.find_first_of(".@", langEnd);
        territory = localeName.substr(langEnd + 1, end == std::string::npos ? end : end - langEnd - 1);
    }
    if (language == "zh") {
        answer.CharSet = territory == "CN" ? "GB2312" : "Big5";
    } else if (language == "ja") {
        answer.CharSet = "ISO-2022-JP";
        answer.Transfer = TTransfer::iso2022jp;
    } else if (language == "ko") {
        answer.CharSet = "EUC-KR";
    } else {
        answer.CharSet = "ISO-8859-1";
        answer.Letter = 'Q';
    }
    return answer;
}

std::string SystemLocaleName()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return "C";
}

TMtHeaderCharset ChooseHeaderCharset()
{
    return ChooseHeaderCharsetForLocale(SystemLocaleName());
}

std::string ConvertToIso2022jp(const std::string &text)
{
    return text;
}

std::string EncodeHeaderValue(const std::string &value, const std::string &specials, char letter,
                              TTransfer transfer, const std::string &charSet)
{
    const std::string text = transfer == TTransfer::iso2022jp ? ConvertToIso2022jp(value) : value;
    if (letter == '8')
        return text;

    std::string out;
    std::string run;
    bool runOpen = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t wordStart = pos;
        while (wordStart < text.size() && IsHeaderWhiteSpace(text[wordStart]))
            ++wordStart;
        size_t wordEnd = wordStart;
        while (wordEnd < text.size() && !IsHeaderWhiteSpace(text[wordEnd]))
            ++wordEnd;
        const std::string space = text.substr(pos, wordStart - pos);
        const std::string word = text.substr(wordStart, wordEnd - wordStart);
        pos = wordEnd;
        // Words that need encoding are joined, together with the blanks between them, into one
        // run, so those blanks go inside the encoded word while the blanks before the run stay
        // outside. Example: "Hi Jörg Müller" gives "Hi " followed by one run "Jörg Müller".
        if (!word.empty() && NeedsEncoding(word, specials)) {
            if (runOpen) {
                run += space + word;
            } else {
                out += space;
                run = word;
                runOpen = true;
            }
            continue;
        }
        // A plain word, or the empty word at trailing blanks, ends the open run before its own
        // blanks are written, so trailing white space stays literal.
        if (runOpen) {
            out += EncodeRun(run, specials, letter, charSet);
            runOpen = false;
        }
        out += space + word;
    }
    if (runOpen)
        out += EncodeRun(run, specials, letter, charSet);
    return out;
}
