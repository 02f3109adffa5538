// How a run was started and what it did: the options of an unattended run,
// the tally of its mails, and the exit status that reports it.
#pragma once

#include <string>

struct TRunOptions
{
    bool unattended = false;
    int timeoutSeconds = 60; // the limit of each SMTP reply when unattended
    bool verbose = false;
};

struct TRunOutcome
{
    int sent = 0;
    int failed = 0;
    bool stopped = false;              // the start-up handler caught an error
    bool waitingWithoutSettings = false; // mails wait and no mail settings exist
    bool otherRunActive = false;       // another run holds the lock
    int taken = 0;                     // held by another run, skipped
    int unmarked = 0;                  // sent, and the database refused the mark
    int stopSignal = 0;                // the stop signal that ended the pass early, 0 for none
};

extern TRunOptions RunOptions;
extern TRunOutcome RunOutcome;

// 0 every waiting mail sent or none waited; 1 the run could not start or
// stopped (a stop signal included), or mails wait without settings; 2 the
// pass ended and mails failed, or were sent and could not be marked; 3
// another run holds the lock.
int RunExitStatus(const TRunOutcome &outcome);

// Counts one mail of the pass and, with --verbose, says so on standard output.
void ReportMail(int id, bool sent, const std::string &error);
// A mail another run holds: skipped, and with --verbose said so.
void ReportTaken(int id);
// The closing count of --verbose.
void ReportPassEnd();
// The line of a run that a stop signal ended early: "stopped by SIGTERM
// after N mails".
std::string StoppedLine(const TRunOutcome &outcome);

// A message text as one line of standard error: "DvkPlxMail: " + the text,
// its line breaks turned into ": " and a NUL byte shown as "\0".
std::string UnattendedLine(const std::string &text);
