// What the whole-mail benchmarks share: the mail they send, its text as our
// writer sends it (so that the peers send the same bytes), the rate of the
// mail sender, and the rate of Python's smtplib doing the same dialogue.
#pragma once

#include "BenchSupport.h"

#include "MtMessage.h"
#include "uMailSender.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

inline const char *const kMailSender = "pellax@example.com";
inline const char *const kMailRecivers = "\"Иван\" <ivan@example.org>, maria@example.org";
inline const char *const kMailSubject = "Плащане по договор № 15";
inline const char *const kMailBody =
    "<html><body>\r\n<p>Уважаеми клиенти,</p>\r\n<p>Напомняме за плащане по договор № 15 в размер на 100 лв.</p>\r\n"
    "<p>Поздрави,<br>Дорвик</p>\r\n</body></html>";

// The mail's text as our writer sends it.
inline std::string MailText()
{
    TMailSender sender(0, "127.0.0.1", kMailSender, kMailRecivers, "", "");
    sender.SetContent(kMailBody, kMailSubject);
    std::string text;
    const auto header = sender.Message()->BuildHeaderList();
    for (const std::string &line : header->Lines())
        text += line + "\r\n";
    text += "\r\n";
    for (const std::string &line : sender.Message()->Body)
        text += line + "\r\n";
    return text;
}

// Mails a second of `mails` sends by the sender, each in a session of its
// own; `before` runs before each (given the mail's number). A failed send
// ends the benchmark.
template <class Before>
double SendMailsRate(TMailSender &sender, int mails, Before before)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < mails; ++i) {
        before(i);
        if (!sender.SendMail("1", kMailBody, kMailSubject)) {
            std::fprintf(stderr, "a send failed: %s\n", sender.LastError().c_str());
            std::exit(1);
        }
    }
    return mails / SecondsSince(start);
}

// How smtplib carries the mails: a session each, or all in one session.
enum class TSmtplibSessions { PerMail, One };

// Python's smtplib: the same dialogue (a session a mail unless told to keep
// one), the rate measured inside the interpreter so that its start is not
// counted. With a CA file, STARTTLS (the certificate checked) and EHLO again
// before the mails.
inline double SmtplibRate(int port, const std::string &text, int mails, const std::string &caFile = std::string(),
                          TSmtplibSessions sessions = TSmtplibSessions::PerMail)
{
    const std::string file = "/tmp/dvk_bench_mail_" + std::to_string(::getpid()) + ".eml";
    if (FILE *f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    const std::string script =
        "import smtplib, ssl, sys, time\n"
        "msg = open(sys.argv[2], 'rb').read()\n"
        "port, n, one = int(sys.argv[1]), int(sys.argv[3]), sys.argv[4] == 'one'\n"
        "context = ssl.create_default_context(cafile=sys.argv[5]) if len(sys.argv) > 5 else None\n"
        "def session():\n"
        "    s = smtplib.SMTP('127.0.0.1', port, local_hostname='bench')\n"
        "    if context:\n"
        "        s.starttls(context=context)\n"
        "    s.ehlo()\n"
        "    return s\n"
        "start = time.perf_counter()\n"
        "s = session() if one else None\n"
        "for i in range(n):\n"
        "    if not one:\n"
        "        s = session()\n"
        "    s.rset()\n"
        "    s.sendmail('pellax@example.com', ['ivan@example.org', 'maria@example.org'], msg)\n"
        "    if not one:\n"
        "        s.putcmd('QUIT')\n"
        "        s.close()\n"
        "if one:\n"
        "    s.quit()\n"
        "print(n / (time.perf_counter() - start))\n";
    std::vector<std::string> args{std::to_string(port), file, std::to_string(mails),
                                  sessions == TSmtplibSessions::One ? "one" : "each"};
    if (!caFile.empty())
        args.push_back(caFile);
    const double rate = PythonNumber(script, args);
    std::remove(file.c_str());
    return rate;
}

} // namespace bench
