// Runs the real DvkPlxMail binary as a user would: its own process, a
// working directory with the connection settings file.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

struct ProgramEnd
{
    std::optional<int> exitCode; // none: killed, by a signal or by the limit
    int signal = 0;              // the signal that ended it, 0 when it exited
};

// Runs the program in `dir` until it ends or `limit` passes (it then waits in
// a window nobody answers and is killed). Its pid is written to `pidFile`
// when one is named. The windows go to the platform QT_QPA_PLATFORM names,
// offscreen when it names none.
inline ProgramEnd RunProgramIn(const std::filesystem::path &dir, const std::vector<std::string> &args,
                               std::chrono::seconds limit = std::chrono::seconds(60),
                               const std::string &pidFile = std::string())
{
    std::vector<std::string> argv{DVK_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    for (std::string &a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, DVK_PROGRAM, nullptr, nullptr, cargv.data(), environ);
    std::filesystem::current_path(previous);
    if (rc != 0)
        return {};
    if (!pidFile.empty())
        std::ofstream(pidFile) << pid << "\n";

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status))
        return {WEXITSTATUS(status), 0};
    return {std::nullopt, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// The exit code of the program run in `dir`, or none when it did not exit by
// itself within `limit`.
inline std::optional<int> RunProgram(const std::filesystem::path &dir, const std::vector<std::string> &args,
                                     std::chrono::seconds limit = std::chrono::seconds(60))
{
    return RunProgramIn(dir, args, limit).exitCode;
}
