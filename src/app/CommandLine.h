// The program's command line: the long options of a run from a scheduler, in
// the usual GNU form, beside the word DEBUG of an interactive run.
#pragma once

#include "uRunMode.h"

#include <string>
#include <vector>

struct TCommandLine
{
    TRunOptions options; // --unattended, --timeout, --verbose
    bool help = false;
    bool version = false;
    bool debug = false; // the word DEBUG is among the arguments
    // Why the command line cannot be used; empty when it can.
    std::string error;
};

// Reads the arguments after the program's name:
//   --unattended | --timeout=SECONDS | --timeout SECONDS | --verbose |
//   --help | --version | -- (ends the options) | any other word
// Words that do not start with "--" are not options (DEBUG among them, and
// "-DEBUG", which is no DEBUG word). An unknown option, a timeout that is no
// whole number from 1 to 86400, --timeout without --unattended, and
// --unattended with the word DEBUG (its window needs a person) are errors.
TCommandLine ParseCommandLine(const std::vector<std::string> &arguments);

// The text of --help and of --version.
std::string UsageText();
std::string VersionText();
