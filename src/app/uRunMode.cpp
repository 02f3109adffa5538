#include "uRunMode.h"

#include <cstdio>

TRunOptions RunOptions;
TRunOutcome RunOutcome;

int RunExitStatus(const TRunOutcome &outcome)
{
    if (outcome.otherRunActive)
        return 3;
    if (outcome.stopped || outcome.waitingWithoutSettings)
        return 1;
    return outcome.failed > 0 ? 2 : 0;
}

namespace {

// One line: every run of CR and LF becomes ": ".
std::string OneLine(const std::string &text)
{
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            line += text[i];
            continue;
        }
        while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n'))
            ++i;
        if (i + 1 < text.size())
            line += ": ";
    }
    return line;
}

} // namespace

void ReportMail(int id, bool sent, const std::string &error)
{
    ++(sent ? RunOutcome.sent : RunOutcome.failed);
    if (!RunOptions.verbose)
        return;
    if (sent)
        std::printf("MM_ID %d: sent\n", id);
    else
        std::printf("MM_ID %d: not sent: %s\n", id, OneLine(error).c_str());
    std::fflush(stdout);
}

void ReportPassEnd()
{
    if (!RunOptions.verbose)
        return;
    std::printf("%d sent, %d not sent\n", RunOutcome.sent, RunOutcome.failed);
    std::fflush(stdout);
}

std::string UnattendedLine(const std::string &text)
{
    return "DvkPlxMail: " + OneLine(text);
}
