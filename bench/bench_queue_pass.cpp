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

#include "SimpleManager.h"

#include <QCoreApplication>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

const char *const kDatabase = "/var/lib/firebird/3.0/data/dvk_test.fdb";

TSimpleManagerPtr Connect()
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

void Run(TSimpleManager &m, const std::string &sql)
{
    TSimpleQuery *q = m.Query("bench_sql");
    q->Clear();
    q->Execute(sql, false);
    q->Release();
}

// The mail setting pointing at the sink and `rows` waiting mails.
void Queue(TSimpleManager &m, int port, int rows)
{
    Run(m, "delete from MAILMESSAGES");
    Run(m, "delete from blobsettings");
    Run(m, "insert into blobsettings (bs_userid, bs_setting, bs_blob) values (1, 18001, 'host=127.0.0.1' || "
           "ASCII_CHAR(13) || ASCII_CHAR(10) || 'port=" + std::to_string(port) +
               "' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'sender=pellax@example.com' || ASCII_CHAR(13) || "
               "ASCII_CHAR(10) || 'recivers=ivan@example.org, maria@example.org')");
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

struct ProgramRun
{
    double seconds = 0;
    long peakKiB = 0;
    int exitCode = -1;
};

ProgramRun RunProgram(const std::filesystem::path &dir)
{
    std::ofstream(dir / "DvkPlxMail.ini") << "[DBPath]\r\nServer=127.0.0.1\r\nPort=3050\r\nPath=" << kDatabase
                                          << "\r\n";
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string program = DVK_PROGRAM;
    char *argv[] = {program.data(), nullptr};
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    ProgramRun run;
    if (posix_spawn(&pid, DVK_PROGRAM, nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.peakKiB = usage.ru_maxrss;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::current_path(previous);
    return run;
}

int CountMarked(TSimpleManager &m)
{
    TSimpleQuery *q = m.Query("bench_count");
    q->Clear();
    q->Execute("select count(*) from MAILMESSAGES where MM_ISSENT = 1", true);
    const int n = q->FieldByIndex(0).AsInteger();
    q->Release();
    return n;
}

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
