// The whole program's pass over a long queue: the real DvkPlxMail binary
// sends every waiting row of a Firebird database to a fast loopback SMTP sink
// and marks it. Beside it in the same run, as peers:
//   plain C    - the same SMTP dialogue and text, one session per mail, no
//                database (what the SMTP part alone costs);
//   updates    - the pass's update statement run once per row through the
//                data access layer (what marking and its commit cost).
// Reported: mails per second, the time per mail split into those parts, and
// the program's peak resident memory for 1,000 and for 10,000 rows.
#include "BenchSupport.h"

#include "PellaxBench.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace bench;

// The SMTP part alone: the same dialogue and a text of the same size.
double PlainSmtp(int port, int mails)
{
    const std::string text =
        "User-Agent: Microsoft Outlook Express 6.00.2900.2180\r\nFrom: =?utf-8?B?0JTQvtGA0LLQuNC6?= "
        "<pellax@example.com>\r\nSubject: PAYMENT DUE 1\r\nTo: ivan@example.org, maria@example.org\r\n"
        "Content-Type: text/html;\r\n\tcharset=\"utf-8\"\r\nDate: Sat, 12 Dec 2026 17:54:22 +0000\r\n"
        "X-Priority: 3\r\nX-Library: Dorvik Mail 1.00\r\n\r\n<html><body><p>Dear customer,</p><p>a payment of "
        "100.00 is due for contract 1.</p></body></html>\r\n";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < mails; ++i)
        if (!bench::PlainSmtpSession(port, text, {"ivan@example.org", "maria@example.org"}))
            return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The marking alone: the pass's update, handed its text and values anew for
// every row, each committed by the driver as it returns.
double Updates(TSimpleManager &m, int rows)
{
    const auto start = std::chrono::steady_clock::now();
    for (int id = 1; id <= rows; ++id) {
        TSimpleQuery *update = m.Query("ClearMailMessages");
        update->Clear();
        update->ParamByName("MM_ID").SetAsInteger(id);
        update->ParamByName("MM_SENDER").SetAsString("pellax@example.com");
        update->ParamByName("MM_RECIVERS").SetAsString("ivan@example.org, maria@example.org");
        update->Execute("UPDATE MAILMESSAGES\rSET MM_ISSENT = 1, \rMM_SENDER = :MM_SENDER , MM_RECIVERS = "
                        ":MM_RECIVERS \rWHERE MM_ID = :MM_ID",
                        false);
    }
    m.FreeQuery("ClearMailMessages");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::LoopbackServer sink(bench::SmtpSink);
    const auto dir = std::filesystem::temp_directory_path() / "dvk_bench_queue_pass";
    std::filesystem::create_directories(dir);
    auto db = Connect();

    std::printf("rows    program s  mails/s   peak RSS   marked\n");
    ProgramRun last;
    int lastRows = 0;
    for (const int rows : {1000, 10000}) {
        Queue(*db, sink.Port(), rows);
        last = RunProgram(dir);
        lastRows = rows;
        std::printf("%6d  %8.2f  %7.0f  %6ld KiB  %6d%s\n", rows, last.seconds, rows / last.seconds, last.peakKiB,
                    CountMarked(*db), last.exitCode == 0 ? "" : "  (the program failed)");
    }
    const double smtp = PlainSmtp(sink.Port(), lastRows);
    Queue(*db, sink.Port(), lastRows);
    const double updates = Updates(*db, lastRows);
    std::filesystem::remove_all(dir);

    const double perMail = last.seconds / lastRows * 1e6;
    const double smtpPerMail = smtp / lastRows * 1e6;
    const double updatePerMail = updates / lastRows * 1e6;
    std::printf("\n%d rows, measured in this run:\n", lastRows);
    std::printf("  program pass       %7.0f mails/s  %7.1f us a mail\n", lastRows / last.seconds, perMail);
    std::printf("  plain C, no db     %7.0f mails/s  %7.1f us a mail   program / plain C = %.2f\n", lastRows / smtp,
                smtpPerMail, smtp / last.seconds);
    std::printf("  update + commit    %7.0f rows/s   %7.1f us a row\n", lastRows / updates, updatePerMail);
    std::printf("  the rest           %7.1f us a mail (program start, the select's rows, composing the mail)\n",
                perMail - smtpPerMail - updatePerMail);
    return 0;
}
