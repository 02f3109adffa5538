// The process holds passwords (the database's service login, the SMTP
// password): it must not leave them in a core file, nor be readable by a
// debugger of the same user.
#pragma once

// Sets the core file limit to 0 and makes the process not dumpable. Call
// first in main.
void ForbidCoreDumps();
