// Whole mails, one SMTP session each, against one fast loopback sink: the mail
// sender (TMailSender::SendMail, composer, session and writer) side by side in
// the same run with two peers doing the same dialogue with the same text:
//   plain C - blocking socket calls, the message text held back until "."
//   smtplib - Python's standard SMTP client, one session per mail
// Each is run several times; the median rate (mails per second) is reported,
// and the mail sender's rate as a ratio to each peer's.
#include "MailBench.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kMails = 2000;
constexpr int kRounds = 5;

bench::LoopbackServer &SinkServer()
{
    static bench::LoopbackServer server(bench::SmtpSink);
    return server;
}

double MailSender(int port)
{
    TMailSender sender(port, "127.0.0.1", bench::kMailSender, bench::kMailRecivers, "", "");
    return bench::SendMailsRate(sender, kMails, [](int) {});
}

double PlainC(int port, const std::string &text)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMails; ++i)
        if (!bench::PlainSmtpSession(port, text, {"ivan@example.org", "maria@example.org"}))
            std::exit(1);
    return kMails / bench::SecondsSince(start);
}

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv); // a failed send would show its box
    const int port = SinkServer().Port();
    const std::string text = bench::MailText();

    std::vector<double> ours, plain, python;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(MailSender(port));
        plain.push_back(PlainC(port, text));
        python.push_back(bench::SmtplibRate(port, text, kMails));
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
