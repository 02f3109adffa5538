// The handlers of the drop-down lists that Qt's event loop calls (a key, a
// mouse button, a timer, a menu item, an activation).
#pragma once

#include <functional>

// Runs such a handler: an error it raises is shown in the program's message
// box, since the loop cannot carry an exception on.
void RunEventHandler(const std::function<void()> &handler);
