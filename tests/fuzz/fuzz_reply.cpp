// Fuzz target: collecting and parsing a server's reply. The input is what a
// server sends, read as the connection reads it (lines at LF, trimmed, empty
// ones skipped). Any input gives a reply or fails with EMtReplyTooLong or
// with the end of the input; a reply's lines are a prefix of what was sent,
// it has one text a line, and its code is its text code's number or 0.
#include "AsciiText.h"
#include "MtException.h"
#include "MtGlobal.h"
#include "MtRFCReply.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct EndOfInput {};

std::vector<std::string> NonEmptyLines(const std::string &input)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        std::string line = TrimText(input.substr(start, end - start));
        if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::string> sent =
        NonEmptyLines(std::string(reinterpret_cast<const char *>(data), size));
    size_t next = 0;
    std::vector<std::string> lines;
    try {
        lines = CollectReplyLines([&]() -> std::string {
            if (next >= sent.size())
                throw EndOfInput{};
            return sent[next++];
        });
    } catch (const EndOfInput &) {
        return 0;
    } catch (const EMtReplyTooLong &) {
        if (next != static_cast<size_t>(MtMaxReplyLines))
            std::abort();
        return 0;
    }
    if (lines.empty() || lines.size() != next || lines.size() > static_cast<size_t>(MtMaxReplyLines))
        std::abort();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] != sent[i])
            std::abort();

    const TMtRFCReply reply = ParseReply(lines);
    if (reply.Text().size() != lines.size() || reply.TextCode().size() > 4)
        std::abort();
    int number = 0;
    const int expected = MtTextToInt(reply.TextCode(), number) ? number : 0;
    if (!reply.TextCode().empty() && reply.NumericCode() != expected)
        std::abort();
    for (size_t i = 0; i < lines.size(); ++i)
        if (reply.Text()[i] != (lines[i].size() > 4 ? lines[i].substr(4) : std::string()))
            std::abort();
    (void)reply.ErrorText();
    return 0;
}
