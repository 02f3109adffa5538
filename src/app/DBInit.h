// The program's data-access start-up: the run's one manager and the
// procedure that creates it.
#pragma once

#include "SimpleManager.h"

#include <memory>
#include <string>

// The run's one data-access manager; none until InitDatabase creates it.
// Freed by FreeDBManager at the program's end, or else when the application
// object goes away (or, without one, when the program's statics are
// destroyed).
extern TSimpleManagerPtr DBManager;

// Frees DBManager: its statements, then its database and connection.
void FreeDBManager();

// Creates DBManager for the kind "Firebird", gives its database the login,
// path, host and port, tests the connection once (its result is not used: a
// connection that cannot be made is reported by the first statement) and
// switches statement debugging on when the command line
// (QCoreApplication::arguments()) holds the word DEBUG.
void InitDatabase(const std::string &server, int port, const std::string &path, const std::string &userName,
                  const std::string &password);

// True for a command-line argument that is the word DEBUG: any letter case,
// blanks and control characters around it ignored.
bool IsDebugArgument(const std::string &argument);
