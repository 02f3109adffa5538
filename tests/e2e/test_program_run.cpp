// Runs the program as a user would: its own process, a working directory
// with the connection settings file, the local Firebird server.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

// The exit code of the program run in `dir`, or none when it was still
// running after `limit` (it then waits in a window nobody answers) and was
// killed.
std::optional<int> RunProgram(const fs::path &dir, const std::vector<std::string> &args,
                              std::chrono::seconds limit = std::chrono::seconds(60))
{
    std::vector<std::string> argv{DVK_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    for (std::string &a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, DVK_PROGRAM, nullptr, nullptr, cargv.data(), environ);
    fs::current_path(previous);
    if (rc != 0)
        return std::nullopt;

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

class ProgramRun : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }

    std::string Ini() const { return TempDir::Read(m_temp.File("DvkPlxMail.ini")); }

    TempDir m_temp;
    const fs::path m_dir = m_temp.Path();
};

TEST_F(ProgramRun, AReachableDatabaseWithNothingToDoShowsNoWindowAndEndsWithZero)
{
    const std::string ini = "[DBPath]\r\nServer=127.0.0.1\r\nPort=3050\r\n"
                            "Path=/var/lib/firebird/3.0/data/dvk_test.fdb\r\n";
    TempDir::Write(m_temp.File("DvkPlxMail.ini"), ini);

    EXPECT_EQ(RunProgram(m_dir, {}), std::optional<int>(0));
    EXPECT_EQ(Ini(), ini); // nothing asked, nothing written
}

TEST_F(ProgramRun, AFailedStartUpWaitsInItsMessageBoxUntilSomebodyClosesIt)
{
    // A server without a port: the start-up box opens and the run waits.
    TempDir::Write(m_temp.File("DvkPlxMail.ini"), "[DBPath]\r\nServer=127.0.0.1\r\n");
    EXPECT_EQ(RunProgram(m_dir, {}, std::chrono::seconds(3)), std::nullopt);
}

} // namespace
