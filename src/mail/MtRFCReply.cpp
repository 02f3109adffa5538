/*
 * Collects a server's possibly multiline reply, parses its code and text, and finds extension
 * keywords in an EHLO reply. TMtRFCReply's two setters keep the numeric and text codes in step.
 */
#include "MtRFCReply.h"

#include "AsciiText.h"
#include "MtException.h"
#include "MtGlobal.h"

#include <string_view>

void TMtRFCReply::SetNumericCode(int code)
{
    m_numericCode = code;
    // A code of zero or below leaves TextCode as it was.
    if (code > 0)
        m_textCode = std::to_string(code);
}

void TMtRFCReply::SetTextCode(const std::string &code)
{
    m_textCode = code;
    // An empty text leaves NumericCode as it was.
    if (!code.empty() && !MtTextToInt(code, m_numericCode))
        m_numericCode = 0;
}

void TMtRFCReply::ResetReply()
{
    m_numericCode = 0;
    m_textCode.clear();
    m_text.clear();
}

std::string TMtRFCReply::ErrorText() const
{
    std::string message;
    for (const std::string &line : m_text)
        message += line + "\r\n";
    return message;
}

std::vector<std::string> CollectReplyLines(const std::function<std::string()> &nextNonEmptyLine)
{
    std::vector<std::string> lines{nextNonEmptyLine()};
    const std::string &first = lines.front();
    // A first line such as "250 ok" or "250" is the whole reply. A line such as "250-x" starts a
    // multiline reply whose end line begins with "250 ".
    if (first.size() <= 3 || first[3] != '-')
        return lines;
    const std::string endMarker = first.substr(0, 3) + " ";
    for (;;) {
        // The check runs before each read, so the list never grows past MtMaxReplyLines lines.
        if (lines.size() >= static_cast<size_t>(MtMaxReplyLines))
            throw EMtReplyTooLong();
        lines.push_back(nextNonEmptyLine());
        const std::string &line = lines.back();
        if (line.size() < 4 || SameNameAscii(std::string_view(line).substr(0, 4), endMarker))
            return lines;
    }
}

TMtRFCReply ParseReply(const std::vector<std::string> &lines)
{
    TMtRFCReply reply;
    if (lines.empty())
        return reply;
    std::string code = TrimText(lines.front().substr(0, 4));
    // "250-PIPELINING" gives the code "250" and the text "PIPELINING".
    if (code.size() == 4 && code.back() == '-')
        code.pop_back();
    reply.SetTextCode(code);
    for (const std::string &line : lines)
        reply.Text().push_back(line.size() > 4 ? line.substr(4) : std::string());
    return reply;
}

bool AnnouncesExtension(const TMtRFCReply &reply, const std::string &keyword)
{
    // A line without a space is one whole word, so "8BITMIME" is compared in full.
    for (const std::string &line : reply.Text())
        if (UpperAscii(line.substr(0, line.find(' '))) == keyword)
            return true;
    return false;
}
