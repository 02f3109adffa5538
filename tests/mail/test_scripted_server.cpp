// The loopback test servers themselves: a server whose making fails part way
// closes what it had opened.
#include "ScriptedServer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

using namespace scripted;

namespace {

int LowestFreeDescriptor()
{
    const int descriptor = ::dup(STDERR_FILENO);
    ::close(descriptor);
    return descriptor;
}

// Calls make with room for one more descriptor only, so that the first one
// it opens is granted and the next is refused, writes to stderr what it threw
// and how many descriptors it left open, and ends the process. Meant for the
// child process of a death test.
void MakeWithRoomForOneDescriptor(const std::function<void()> &make)
{
    const int before = OpenDescriptorCount();
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(LowestFreeDescriptor() + 1);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    std::string outcome;
    try {
        make();
        outcome = "made";
    } catch (const std::exception &error) {
        outcome = error.what();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    std::fprintf(stderr, "%s; descriptors left open: %d\n", outcome.c_str(), OpenDescriptorCount() - before);
    std::fflush(stderr);
    std::_Exit(0);
}

TEST(ScriptedServerDeathTest, AFullListenerThatCannotFillItsQueueClosesItsListener)
{
    // The listener is opened, the socket that is to fill its queue is not.
    EXPECT_EXIT(MakeWithRoomForOneDescriptor([] { FullListener full; }), ::testing::ExitedWithCode(0),
                "^could not fill the listen queue; descriptors left open: 0\n$");
}

TEST(ScriptedServerDeathTest, AServerWithoutItsStopEventClosesItsListener)
{
    // The listener is opened, the event that is to stop the server's thread
    // is not.
    EXPECT_EXIT(MakeWithRoomForOneDescriptor([] { ScriptedServer server({}, 0); }), ::testing::ExitedWithCode(0),
                "^could not make the stop event; descriptors left open: 0\n$");
}

} // namespace
