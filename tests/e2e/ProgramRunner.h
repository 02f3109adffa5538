// Runs the real DvkPlxMail binary as a user would: its own process, a
// working directory with the connection settings file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

struct ProgramEnd
{
    std::optional<int> exitCode; // none: killed, by a signal or by the limit
    int signal = 0;              // the signal that ended it, 0 when it exited
    std::string out, err;        // what it wrote (with ProgramOptions::capture)
    double seconds = 0;          // how long it ran
};

struct ProgramOptions
{
    std::chrono::seconds limit{60};
    std::string pidFile;     // where to write the pid, when named
    bool capture = false;    // standard output and error into ProgramEnd
    bool noDisplay = false;  // started without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
    // A program that runs the binary (its full path first, then its own
    // arguments), such as a memory checker; none: the binary itself.
    std::vector<std::string> wrapper;
};

namespace program_runner {
inline std::string ReadAll(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace program_runner

// Runs the program in `dir` until it ends or the limit passes (it then waits
// in a window nobody answers and is killed). The windows go to the platform
// QT_QPA_PLATFORM names, offscreen when it names none.
inline ProgramEnd RunProgramWith(const std::filesystem::path &dir, const std::vector<std::string> &args,
                                 const ProgramOptions &options)
{
    std::vector<std::string> argv = options.wrapper;
    argv.push_back(DVK_PROGRAM);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    for (std::string &a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (options.noDisplay && (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                                  entry.rfind("QT_QPA_PLATFORM=", 0) == 0))
            continue;
        env.push_back(entry);
    }
    std::vector<char *> cenv;
    for (std::string &e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const std::filesystem::path outFile = dir / ".program-out";
    const std::filesystem::path errFile = dir / ".program-err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.capture) {
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // The child starts in `dir`; the test process keeps its own working
    // directory, so that runs in several threads do not meet there.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return {};
    if (!options.pidFile.empty())
        std::ofstream(options.pidFile) << pid << "\n";

    const auto deadline = start + options.limit;
    int status = 0;
    ProgramEnd end;
    bool killed = false;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (options.capture) {
        end.out = program_runner::ReadAll(outFile);
        end.err = program_runner::ReadAll(errFile);
        std::filesystem::remove(outFile);
        std::filesystem::remove(errFile);
    }
    if (killed)
        return end;
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    return end;
}

inline ProgramEnd RunProgramIn(const std::filesystem::path &dir, const std::vector<std::string> &args,
                               std::chrono::seconds limit = std::chrono::seconds(60),
                               const std::string &pidFile = std::string())
{
    ProgramOptions options;
    options.limit = limit;
    options.pidFile = pidFile;
    return RunProgramWith(dir, args, options);
}

// The exit code of the program run in `dir`, or none when it did not exit by
// itself within `limit`.
inline std::optional<int> RunProgram(const std::filesystem::path &dir, const std::vector<std::string> &args,
                                     std::chrono::seconds limit = std::chrono::seconds(60))
{
    return RunProgramIn(dir, args, limit).exitCode;
}
