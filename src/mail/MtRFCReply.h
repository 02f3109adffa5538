// A server's reply as a value: collecting its lines and parsing them are
// functions of the lines alone, so the protocol code reads as a dialogue and
// the grammar can be tested without a connection.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One parsed server reply: its code and one text entry per reply line.
class TMtRFCReply
{
public:
    int NumericCode() const { return m_numericCode; }
    // A value above 0 also sets TextCode to its decimal text.
    void SetNumericCode(int code);
    const std::string &TextCode() const { return m_textCode; }
    // A non-empty text also sets NumericCode to its integer value (0 when it
    // is not an integer).
    void SetTextCode(const std::string &code);
    std::vector<std::string> &Text() { return m_text; }
    const std::vector<std::string> &Text() const { return m_text; }
    void ResetReply();

    // The text lines, each followed by CR LF: the message of a reply error.
    std::string ErrorText() const;

private:
    int m_numericCode = 0;
    std::string m_textCode;
    std::vector<std::string> m_text;
};

// The most lines one reply may have.
constexpr int MtMaxReplyLines = 1000;

// Collects the lines of one reply from a source of non-empty lines:
//
//   reply      = last-line / 1*(more-line) end-line
//   more-line  = code "-" text          (only the first one decides)
//   end-line   = code SP text           (the first line's code, any letter
//              / a line of 3 characters or fewer    case in it)
//   last-line  = any line that is not a more-line
//
// A reply that reaches MtMaxReplyLines lines without its end raises
// EMtReplyTooLong; whatever the source raises passes through.
std::vector<std::string> CollectReplyLines(const std::function<std::string()> &nextNonEmptyLine);

// Parses the collected lines: the code is the first line's first four
// characters trimmed, less a final "-"; each line gives its text from the
// fifth character on (empty for a shorter line). No lines give an empty reply.
TMtRFCReply ParseReply(const std::vector<std::string> &lines);

// True when a line of an EHLO reply names the extension `keyword` (upper
// case) as its first word, in any letter case:
//   ehlo-line = keyword *(SP parameter)
bool AnnouncesExtension(const TMtRFCReply &reply, const std::string &keyword);
