// The stop signals of a run: SIGTERM (what a service manager sends), SIGINT
// (Ctrl-C) and SIGHUP (a closed terminal), taken in one place.
//
// They are blocked in every thread: Block() runs first in main, before any
// thread exists, and every thread made later inherits the mask. One watcher
// thread reads them from a signalfd, so no handler ever runs for them, the
// database client's own shutdown handler among them. The first signal asks
// the run to stop after the mail in flight (StopSignal() is then that
// signal); a second one ends the process at once.
#pragma once

#include <functional>
#include <memory>
#include <thread>

class TStopSignals
{
public:
    // Blocks the three signals in the calling thread.
    static void Block();

    // Starts the watcher. onStop runs on the watcher thread, once, at the
    // first signal, after StopSignal() has been set.
    explicit TStopSignals(std::function<void(int signal)> onStop);
    // Stops the watcher; a signal that comes afterwards stays pending until
    // the process ends (it is still blocked).
    ~TStopSignals();
    TStopSignals(const TStopSignals &) = delete;
    TStopSignals &operator=(const TStopSignals &) = delete;

private:
    void Watch();

    std::function<void(int)> m_onStop;
    int m_signalFd = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
};

// The first stop signal received, 0 while none came.
int StopSignal();
// Its name: "SIGTERM", "SIGINT" or "SIGHUP".
const char *StopSignalName(int signal);
