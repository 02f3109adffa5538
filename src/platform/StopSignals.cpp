/*
 * Turns SIGTERM, SIGINT and SIGHUP into reads on a signalfd that a watcher thread polls; the
 * watcher records the first signal in g_stopSignal, calls onStop, and ends the process at a second
 * signal. The constructor blocks the set before opening the signalfd, since a signalfd reads only
 * blocked signals. An eventfd wakes the watcher, so the destructor can join it before closing both
 * descriptors.
 */
#include "StopSignals.h"

#include "SysException.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Zero until the first stop signal; Watch sets it only once, by compare-and-exchange.
std::atomic<int> g_stopSignal{0};

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// What a second signal writes before the process ends: async-signal-safe
// calls only, and no clean-up of any library.
[[noreturn]] void EndAtOnce(int signal)
{
    const std::string line = std::string("DvkPlxMail: ended at once by a second ") + StopSignalName(signal) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(1);
}

} // namespace

int StopSignal()
{
    return g_stopSignal.load();
}

const char *StopSignalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

void TStopSignals::Block()
{
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TStopSignals::TStopSignals(std::function<void(int signal)> onStop) : m_onStop(std::move(onStop))
{
    Block();
    const sigset_t set = StopSet();
    m_signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (m_signalFd == -1)
        throw Exception(std::string("Cannot watch the stop signals: ") + std::strerror(errno));
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_wakeFd == -1) {
        const int error = errno;
        ::close(m_signalFd);
        throw Exception(std::string("Cannot watch the stop signals: ") + std::strerror(error));
    }
    m_thread = std::thread([this] { Watch(); });
}

TStopSignals::~TStopSignals()
{
    const std::uint64_t one = 1;
    // Any value written to the eventfd makes it readable, which ends Watch's loop.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    ::close(m_wakeFd);
    ::close(m_signalFd);
}

void TStopSignals::Watch()
{
    for (;;) {
        pollfd fds[2] = {{m_signalFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) == -1) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake descriptor wins over a signal that arrives at the same moment.
        if (fds[1].revents != 0)
            return;
        signalfd_siginfo info{};
        if (::read(m_signalFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
            continue;
        const int signal = static_cast<int>(info.ssi_signo);
        int none = 0;
        // Only the first signal swaps 0 for its number; any later one finds it set and ends the
        // process.
        if (!g_stopSignal.compare_exchange_strong(none, signal))
            EndAtOnce(signal);
        if (m_onStop)
            m_onStop(signal);
    }
}
