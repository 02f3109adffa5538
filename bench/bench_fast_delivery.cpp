// Fast delivery against a distant relay: a sink that answers each line a
// round trip after it arrives (lines that arrive together are answered
// together, as a real relay's replies to a pipelined group come), the real
// DvkPlxMail binary sending 200 mails of a Firebird queue, in the same run:
//   default      - sessions=1, mailspersession=1: a session a mail, every
//                  command waiting for its reply;
//   fast         - sessions=8, mailspersession=100, pipelined;
//   smtplib      - Python's smtplib reusing one session for every mail
//                  (no database), a peer of what one client does.
// At 20 ms and at 0 ms (loopback). Every mail must arrive once.
#include "BenchSupport.h"
#include "MailBench.h"
#include "PellaxBench.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kMails = 200;

struct Figure
{
    double rate = 0;
    bool everyMailOnce = false;
};

Figure RunProgram(TSimpleManager &db, int delayMs, const std::vector<std::string> &delivery)
{
    bench::DistantSmtpSink sink(delayMs, true);
    bench::ConcurrentServer server([&](int client, int stop) { sink.Serve(client, stop); });
    bench::Queue(db, server.Port(), kMails, delivery);
    const auto dir = std::filesystem::temp_directory_path() / "dvk_bench_fast_delivery";
    std::filesystem::create_directories(dir);
    const bench::ProgramRun run = bench::RunProgram(dir, {"--unattended"});
    std::filesystem::remove_all(dir);
    Figure figure;
    figure.rate = run.exitCode == 0 ? kMails / run.seconds : 0;
    int sent = 0;
    for (const auto &[subject, count] : sink.Subjects())
        sent += count == 1 ? 1 : -kMails;
    figure.everyMailOnce = sent == kMails && bench::CountMarked(db) == kMails;
    return figure;
}

// smtplib reusing one session for every mail, against the same sink.
double SmtplibOneSession(int delayMs)
{
    bench::DistantSmtpSink sink(delayMs, true);
    bench::ConcurrentServer server([&](int client, int stop) { sink.Serve(client, stop); });
    return bench::SmtplibRate(server.Port(), bench::MailText(), kMails, std::string(), bench::TSmtplibSessions::One);
}

void Print(const char *name, int delayMs, const Figure &figure, double base, double smtplib)
{
    std::printf("  %-8s %3d ms  %8.1f mails/s  %7.1fx default  %6.1fx smtplib%s\n", name, delayMs, figure.rate,
                base > 0 ? figure.rate / base : 0.0, smtplib > 0 ? figure.rate / smtplib : 0.0,
                figure.everyMailOnce ? "" : "  (NOT every mail once)");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto db = bench::Connect();
    std::printf("%d mails, measured in this run:\n", kMails);
    for (const int delayMs : {20, 0}) {
        const Figure plain = RunProgram(*db, delayMs, {});
        const Figure fast = RunProgram(*db, delayMs, {"sessions=8", "mailspersession=100"});
        const double smtplib = SmtplibOneSession(delayMs);
        Print("default", delayMs, plain, plain.rate, smtplib);
        Print("fast", delayMs, fast, plain.rate, smtplib);
        std::printf("  %-8s %3d ms  %8.1f mails/s  (one session, no database)\n", "smtplib", delayMs, smtplib);
    }
    return 0;
}
