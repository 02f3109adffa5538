// What guards the process as a whole: no core file, and the stop signals
// taken by one watcher, never by a handler.
#include "CoreDumps.h"
#include "StopSignals.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Runs `body` in a child process; its exit status (0 when every check held).
template <class F>
int InChild(F body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ProcessGuards, NoCoreFileAndNotDumpable)
{
    EXPECT_EQ(InChild([] {
                  ForbidCoreDumps();
                  rlimit limit{};
                  getrlimit(RLIMIT_CORE, &limit);
                  if (limit.rlim_cur != 0 || limit.rlim_max != 0)
                      return 1;
                  return prctl(PR_GET_DUMPABLE) == 0 ? 0 : 2;
              }),
              0);
}

// The first signal is seen by the watcher, in whichever thread the kernel
// would have delivered it, and ends nothing; a second ends the process at
// once with status 1.
TEST(ProcessGuards, TheFirstStopSignalIsARequestTheSecondEndsTheProcess)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(StopSignalName(signal));
        EXPECT_EQ(InChild([signal] {
                      TStopSignals::Block();
                      std::atomic<int> seen{0};
                      const TStopSignals watcher([&](int s) { seen = s; });
                      // A thread made afterwards blocks the signals too.
                      std::thread other([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
                      kill(getpid(), signal);
                      for (int i = 0; i < 200 && seen == 0; ++i)
                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                      other.join();
                      if (seen != signal || StopSignal() != signal)
                          return 3;
                      kill(getpid(), signal);
                      std::this_thread::sleep_for(std::chrono::seconds(5));
                      return 4; // the second signal should have ended the process
                  }),
                  1);
    }
}

} // namespace
