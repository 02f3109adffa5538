// Whole mails, one SMTP session each, against one fast loopback sink: the mail
// sender (TMailSender::SendMail, composer, session and writer) side by side in
// the same run with two peers doing the same dialogue with the same text:
//   plain C - blocking socket calls, the message text held back until "."
//   smtplib - Python's standard SMTP client, one session per mail
// Each is run several times; the median rate (mails per second) is reported,
// and the mail sender's rate as a ratio to each peer's.
#include "BenchSupport.h"

#include "MtMessage.h"
#include "uMailSender.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kMails = 2000;
constexpr int kRounds = 5;

const char *const kSender = "pellax@example.com";
const char *const kRecivers = "\"Иван\" <ivan@example.org>, maria@example.org";
const char *const kSubject = "Плащане по договор № 15";
const char *const kBody =
    "<html><body>\r\n<p>Уважаеми клиенти,</p>\r\n<p>Напомняме за плащане по договор № 15 в размер на 100 лв.</p>\r\n"
    "<p>Поздрави,<br>Дорвик</p>\r\n</body></html>";

bench::LoopbackServer &SinkServer()
{
    static bench::LoopbackServer server(bench::SmtpSink);
    return server;
}

// The text our writer sends for the mail, as the peers send it too.
std::string MessageText()
{
    TMailSender sender(0, "127.0.0.1", kSender, kRecivers, "", "");
    sender.SetContent(kBody, kSubject);
    std::string text;
    const auto header = sender.Message()->BuildHeaderList();
    for (const std::string &line : header->Lines())
        text += line + "\r\n";
    text += "\r\n";
    for (const std::string &line : sender.Message()->Body)
        text += line + "\r\n";
    return text;
}

double MailSender(int port)
{
    TMailSender sender(port, "127.0.0.1", kSender, kRecivers, "", "");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMails; ++i)
        if (!sender.SendMail("1", kBody, kSubject))
            std::exit(1);
    return kMails / bench::SecondsSince(start);
}

double PlainC(int port, const std::string &text)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMails; ++i)
        if (!bench::PlainSmtpSession(port, text, {"ivan@example.org", "maria@example.org"}))
            std::exit(1);
    return kMails / bench::SecondsSince(start);
}

// Python's smtplib: the same dialogue, the rate measured inside the
// interpreter so that its start is not counted.
double Smtplib(int port, const std::string &text)
{
    const std::string file = "/tmp/dvk_bench_mail.eml";
    if (FILE *f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    const std::string script =
        "import smtplib, sys, time\n"
        "msg = open(sys.argv[2], 'rb').read()\n"
        "port, n = int(sys.argv[1]), int(sys.argv[3])\n"
        "start = time.perf_counter()\n"
        "for i in range(n):\n"
        "    s = smtplib.SMTP('127.0.0.1', port, local_hostname='bench')\n"
        "    s.ehlo()\n"
        "    s.rset()\n"
        "    s.sendmail('pellax@example.com', ['ivan@example.org', 'maria@example.org'], msg)\n"
        "    s.putcmd('QUIT')\n"
        "    s.close()\n"
        "print(n / (time.perf_counter() - start))\n";
    const double rate = bench::PythonNumber(script, {std::to_string(port), file, std::to_string(kMails)});
    std::remove(file.c_str());
    return rate;
}

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv); // a failed send would show its box
    const int port = SinkServer().Port();
    const std::string text = MessageText();

    std::vector<double> ours, plain, python;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(MailSender(port));
        plain.push_back(PlainC(port, text));
        python.push_back(Smtplib(port, text));
        std::printf("round %d: mail sender %.0f, plain C %.0f, smtplib %.0f mails/s\n", round + 1, ours.back(),
                    plain.back(), python.back());
    }
    const double a = bench::Median(ours), b = bench::Median(plain), c = bench::Median(python);
    std::printf("\n%d mails a round, one session each, %zu-byte message text; medians of %d rounds:\n", kMails,
                text.size(), kRounds);
    std::printf("  mail sender  %8.0f mails/s\n  plain C      %8.0f mails/s   mail sender / plain C = %.2f\n"
                "  smtplib      %8.0f mails/s   mail sender / smtplib = %.2f\n",
                a, b, a / b, c, c > 0 ? a / c : 0.0);
    return 0;
}
