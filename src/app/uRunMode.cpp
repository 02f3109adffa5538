/*
 * Holds the process-wide options and tally of a run, turns the tally into an exit status, and
 * writes the --verbose lines and the one-line messages. Each report helper updates the tally even
 * when verbose output is off.
 */
#include "uRunMode.h"

#include "StopSignals.h"

#include <cstdio>

TRunOptions RunOptions;
TRunOutcome RunOutcome;

int RunExitStatus(const TRunOutcome &outcome)
{
    // The tests run in order: a lock held elsewhere outranks a stop, and a stop outranks failed
    // mails, so a stopped run with 3 failures still gives 1.
    if (outcome.otherRunActive)
        return 3;
    if (outcome.stopped || outcome.waitingWithoutSettings || outcome.stopSignal != 0)
        return 1;
    return outcome.failed > 0 || outcome.unmarked > 0 ? 2 : 0;
}

namespace {

// One line: every run of CR and LF becomes ": ", a NUL byte "\0".
std::string OneLine(const std::string &text)
{
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            line += "\\0";
            continue;
        }
        if (text[i] != '\r' && text[i] != '\n') {
            line += text[i];
            continue;
        }
        // Collapses the whole run of breaks. The separator is added only when text follows, so
        // "a\r\nb\n" becomes "a: b" and trailing breaks vanish.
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
    // Flushed at once so each line reaches a pipe or log while the pass is still running.
    std::fflush(stdout);
}

void ReportTaken(int id)
{
    ++RunOutcome.taken;
    if (!RunOptions.verbose)
        return;
    std::printf("MM_ID %d: taken by another run\n", id);
    std::fflush(stdout);
}

void ReportPassEnd()
{
    if (!RunOptions.verbose)
        return;
    std::printf("%d sent, %d not sent", RunOutcome.sent, RunOutcome.failed);
    if (RunOutcome.taken > 0)
        std::printf(", %d taken by another run", RunOutcome.taken);
    if (RunOutcome.unmarked > 0)
        std::printf(", %d sent and not marked", RunOutcome.unmarked);
    std::printf("\n");
    std::fflush(stdout);
}

std::string StoppedLine(const TRunOutcome &outcome)
{
    return std::string("stopped by ") + StopSignalName(outcome.stopSignal) + " after " +
           std::to_string(outcome.sent) + (outcome.sent == 1 ? " mail" : " mails");
}

std::string UnattendedLine(const std::string &text)
{
    return "DvkPlxMail: " + OneLine(text);
}
