// One queue, several runs: 240 mails sent through a sink 10 ms away (each
// line answered 10 ms after it arrives) by one run alone, then by three runs
// in three folders at once, in the same process. The claims let the three
// share the work: every mail once, and together they should take at most
// half the time of one.
#include "BenchSupport.h"
#include "PellaxBench.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kMails = 240;
constexpr int kDelayMs = 10;

struct Outcome
{
    double seconds = 0;
    int marked = 0;
    int distinct = 0;
    int sent = 0;
    bool allExitedZero = true;
};

Outcome RunTogether(TSimpleManager &db, int runs)
{
    bench::DistantSmtpSink sink(kDelayMs, false);
    bench::ConcurrentServer server([&](int client, int stop) { sink.Serve(client, stop); });
    bench::Queue(db, server.Port(), kMails);
    std::vector<std::filesystem::path> dirs;
    for (int i = 0; i < runs; ++i) {
        dirs.push_back(std::filesystem::temp_directory_path() / ("dvk_bench_shared_" + std::to_string(i)));
        std::filesystem::create_directories(dirs.back());
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    for (const auto &dir : dirs)
        pids.push_back(bench::StartProgram(dir, {"--unattended"}));
    Outcome outcome;
    for (const pid_t pid : pids)
        outcome.allExitedZero = bench::WaitForProgram(pid, start).exitCode == 0 && outcome.allExitedZero;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.marked = bench::CountMarked(db);
    for (const auto &[subject, count] : sink.Subjects()) {
        ++outcome.distinct;
        outcome.sent += count;
    }
    for (const auto &dir : dirs)
        std::filesystem::remove_all(dir);
    return outcome;
}

void Print(const char *name, const Outcome &o)
{
    std::printf("  %-18s %7.2f s  %6.1f mails/s  sent %d, distinct %d, marked %d%s\n", name, o.seconds,
                kMails / o.seconds, o.sent, o.distinct, o.marked, o.allExitedZero ? "" : "  (a run failed)");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto db = bench::Connect();
    std::printf("%d mails, a sink %d ms away, measured in this run:\n", kMails, kDelayMs);
    const Outcome one = RunTogether(*db, 1);
    Print("one run alone", one);
    const Outcome three = RunTogether(*db, 3);
    Print("three runs at once", three);
    std::printf("  three / one = %.2f (at most 0.5 wanted)\n", three.seconds / one.seconds);
    return 0;
}
