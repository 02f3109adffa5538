// The start-up of one run: the connection settings file, the database, the
// stored mail settings and the queue pass, under one error handler.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TMailSender;

// The application title, also the caption of every message box of the run.
inline constexpr const char *kApplicationTitle = "Dorvik Pellax Mail Sender";

// The fixed service login of the Pellax database.
inline constexpr const char *kServiceUserName = "syscreat";
inline constexpr const char *kServicePassword = "GaLlEoN";

// The run's one mail sender; none until CreateMailSender finds mail settings.
extern std::unique_ptr<TMailSender> GlobalMailSender;

// The whole run. Every error of the start-up ends it in one message box.
// One run at a time: while another holds the lock file, a run shows one box
// and touches nothing. What the run did is left in RunOutcome (uRunMode.h).
void RunMailSend();

// The lock file of the runs: the working directory + "/DvkPlxMail.lock".
std::string RunLockFileName();

// The connection settings file: the working directory + "/DvkPlxMail.ini".
std::string ConnectionSettingsFileName();

// Fills `list` with three lines from the connection settings file: Server,
// Port and Path. When Server is empty, asks for the three values, writes each
// at once, and reads the file again; a cancelled prompt ends the asking.
// Unattended, an empty Server (or no file) is an error naming the file.
void ReadDBPath(std::vector<std::string> &list);

// Reads the stored mail settings and, when there are any, creates
// GlobalMailSender from them.
void CreateMailSender();
