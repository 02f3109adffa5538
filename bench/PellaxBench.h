// What the benchmarks of whole runs share: the local Firebird test database
// with the mail setting and a queue of generated mails, and a run of the
// DvkPlxMail binary in a folder of its own, timed, with its peak memory.
#pragma once

#include "SimpleManager.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Declared for posix_spawn, so the child gets this process's environment, including the
// QT_QPA_PLATFORM value that StartProgram sets just before spawning.
extern char **environ;

namespace bench {

inline const char *const kDatabase = "/var/lib/firebird/3.0/data/dvk_test.fdb";

// Returns a manager whose database carries the local test server's connection settings; no query
// is run here.
inline TSimpleManagerPtr Connect()
{
    auto manager = TSimpleManager::Create(std::string("Firebird"));
    TSimpleDatabase *db = manager->Database();
    db->SetUserName("syscreat");
    db->SetPassword("GaLlEoN");
    db->SetHostName("127.0.0.1");
    db->SetPort(3050);
    db->SetDatabasePath(kDatabase);
    return manager;
}

// The false here, unlike CountMarked's true, goes with a statement whose result is never read,
// such as a delete or an insert.
inline void Run(TSimpleManager &m, const std::string &sql)
{
    TSimpleQuery *q = m.Query("bench_sql");
    q->Clear();
    q->Execute(sql, false);
    q->Release();
}

// The mail setting pointing at the sink (with `extra` name=value lines) and
// `rows` waiting mails, subjects "Payment due N".
inline void Queue(TSimpleManager &m, int port, int rows, const std::vector<std::string> &extra = {})
{
    // Both tables are emptied first, so each run sees only this one setting and these rows, and
    // CountMarked counts this queue alone.
    Run(m, "delete from MAILMESSAGES");
    Run(m, "delete from blobsettings");
    // The name=value lines are joined with CR LF inside the SQL expression; each `extra` entry,
    // for example "sessions=8", is appended as one more line the same way.
    std::string setting = "'host=127.0.0.1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'port=" + std::to_string(port) +
                          "' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'sender=pellax@example.com' || ASCII_CHAR(13) || "
                          "ASCII_CHAR(10) || 'recivers=ivan@example.org, maria@example.org'";
    for (const std::string &line : extra)
        setting += " || ASCII_CHAR(13) || ASCII_CHAR(10) || '" + line + "'";
    Run(m, "insert into blobsettings (bs_userid, bs_setting, bs_blob) values (1, 18001, " + setting + ")");
    // Row numbers 0 to 99999 from five digits; the first `rows` of them.
    Run(m, "insert into MAILMESSAGES (MM_ID, MM_ISSENT, MM_SUBJECT, MM_MASSAGE, MM_USERID) "
           "with d as (select 0 as x from rdb$database union all select 1 from rdb$database union all "
           "select 2 from rdb$database union all select 3 from rdb$database union all select 4 from rdb$database "
           "union all select 5 from rdb$database union all select 6 from rdb$database union all select 7 from "
           "rdb$database union all select 8 from rdb$database union all select 9 from rdb$database), "
           "n as (select a.x * 10000 + b.x * 1000 + c.x * 100 + e.x * 10 + f.x as i from d a, d b, d c, d e, d f) "
           "select i + 1, 0, 'Payment due ' || i, '<html><body><p>Dear customer,</p><p>a payment of 100.00 is due "
           "for contract ' || i || '.</p></body></html>', '1' from n where i < " + std::to_string(rows));
}

// Every row Queue inserts starts with MM_ISSENT 0, so after a run this count is the number the
// program marked; for rows=200 (MM_ID 1 to 200) a full run gives 200.
inline int CountMarked(TSimpleManager &m)
{
    TSimpleQuery *q = m.Query("bench_count");
    q->Clear();
    q->Execute("select count(*) from MAILMESSAGES where MM_ISSENT = 1", true);
    const int n = q->FieldByIndex(0).AsInteger();
    q->Release();
    return n;
}

struct ProgramRun
{
    double seconds = 0;
    long peakKiB = 0;
    int exitCode = -1;
};

// Starts the binary in `dir` (its settings file written there first).
inline pid_t StartProgram(const std::filesystem::path &dir, const std::vector<std::string> &args = {})
{
    // The settings file is rewritten on every start; the child runs with `dir` as its working
    // directory (addchdir below), which is where it finds the file.
    std::ofstream(dir / "DvkPlxMail.ini") << "[DBPath]\r\nServer=127.0.0.1\r\nPort=3050\r\nPath=" << kDatabase
                                          << "\r\n";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<std::string> words = {DVK_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // argv points into the strings of `words`, which stay alive until posix_spawn has returned.
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    // A spawn failure gives pid 0, and WaitForProgram then returns the default run: 0 seconds and
    // exit code -1.
    if (posix_spawn(&pid, DVK_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline ProgramRun WaitForProgram(pid_t pid, std::chrono::steady_clock::time_point start)
{
    ProgramRun run;
    if (pid == 0)
        return run;
    int status = 0;
    rusage usage{};
    // Blocks until the child ends; on Linux ru_maxrss is reported in kilobytes, hence peakKiB.
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    // A child ended by a signal also gets -1, the same code as one that never started.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline ProgramRun RunProgram(const std::filesystem::path &dir, const std::vector<std::string> &args = {})
{
    // The clock starts before the spawn, so the measured seconds include the program's own
    // start-up.
    const auto start = std::chrono::steady_clock::now();
    return WaitForProgram(StartProgram(dir, args), start);
}

} // namespace bench
