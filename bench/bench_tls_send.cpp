// Whole mails over TLS, one session and one handshake each, against a fast
// loopback sink that offers STARTTLS: the mail sender (TMailSender::SendMail
// with security=starttls, the certificate checked) side by side in the same
// run with Python's smtplib doing the same dialogue (EHLO, STARTTLS, EHLO,
// RSET, MAIL, two RCPT, DATA, the text, ".", QUIT) with the same text. The
// mail sender resumes the TLS session of its last mail (smtplib does not);
// naming the server by turns as 127.0.0.1 and localhost (both in its
// certificate) leaves no session to resume and shows a full handshake each. The mail sender
// also sends in plain text to the same sink, so that the cost of TLS per mail
// (handshake and records) shows as the difference. Each is run several
// times; the median rate (mails per second) is reported.
#include "BenchSupport.h"

#include "MtMessage.h"
#include "MtSMTP.h"
#include "uMailSender.h"

#include <QApplication>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMails = 300;
constexpr int kRounds = 5;

const char *const kSender = "pellax@example.com";
const char *const kRecivers = "\"Иван\" <ivan@example.org>, maria@example.org";
const char *const kSubject = "Плащане по договор № 15";
const char *const kBody =
    "<html><body>\r\n<p>Уважаеми клиенти,</p>\r\n<p>Напомняме за плащане по договор № 15 в размер на 100 лв.</p>\r\n"
    "<p>Поздрави,<br>Дорвик</p>\r\n</body></html>";

// A throw-away certificate for localhost and 127.0.0.1, its own CA.
struct Certificate
{
    std::string folder, chain, key;
    Certificate()
    {
        char name[] = "/tmp/dvk-bench-tls-XXXXXX";
        folder = ::mkdtemp(name) ? name : "/tmp";
        chain = folder + "/cert.pem";
        key = folder + "/key.pem";
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=localhost "
            "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " + key + " -out " + chain + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "openssl could not make the certificate\n");
            std::exit(1);
        }
    }
    ~Certificate() { std::system(("rm -rf '" + folder + "'").c_str()); }
};

const Certificate &TheCertificate()
{
    static const Certificate certificate;
    return certificate;
}

struct FreeContext
{
    void operator()(SSL_CTX *context) const { SSL_CTX_free(context); }
};
struct FreeSSL
{
    void operator()(SSL *ssl) const { SSL_free(ssl); }
};

SSL_CTX *ServerContext()
{
    static const std::unique_ptr<SSL_CTX, FreeContext> context = [] {
        std::unique_ptr<SSL_CTX, FreeContext> made(SSL_CTX_new(TLS_server_method()));
        if (SSL_CTX_use_certificate_chain_file(made.get(), TheCertificate().chain.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(made.get(), TheCertificate().key.c_str(), SSL_FILETYPE_PEM) != 1) {
            std::fprintf(stderr, "the sink cannot load its certificate\n");
            std::exit(1);
        }
        return made;
    }();
    return context.get();
}

// The sink's replies to one command line; false ends the connection.
struct SinkState
{
    bool inData = false;
};
const char *Answer(SinkState &state, std::string_view line, bool &startTls, bool &quit)
{
    if (state.inData) {
        if (line != ".")
            return nullptr;
        state.inData = false;
        return "250 2.0.0 queued\r\n";
    }
    const std::string_view verb = line.substr(0, 4);
    if (verb == "EHLO" || verb == "ehlo")
        return "250-sink\r\n250-8BITMIME\r\n250-STARTTLS\r\n250 SIZE 10240000\r\n";
    if (line == "STARTTLS" || line == "starttls") {
        startTls = true;
        return "220 2.0.0 ready\r\n";
    }
    if (verb == "DATA" || verb == "data") {
        state.inData = true;
        return "354 go ahead\r\n";
    }
    if (verb == "QUIT" || verb == "quit") {
        quit = true;
        return "221 bye\r\n";
    }
    return "250 ok\r\n";
}

// The fast sink of BenchSupport with STARTTLS: after "220" the handshake,
// then the same replies over TLS.
void TlsSmtpSink(int client, int stop)
{
    // Session tickets and a reply leave as separate records, not held for
    // the client's acknowledgement.
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!bench::Reply(client, "220 sink ESMTP\r\n"))
        return;
    std::unique_ptr<SSL, FreeSSL> ssl;
    SinkState state;
    std::string pending;
    char buffer[65536];
    for (;;) {
        if (!(ssl && SSL_pending(ssl.get()) > 0) && !bench::LoopbackServer::Ready(client, stop))
            return;
        const int n = ssl ? SSL_read(ssl.get(), buffer, sizeof buffer)
                          : static_cast<int>(::recv(client, buffer, sizeof buffer, 0));
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        size_t start = 0, end;
        while ((end = pending.find("\r\n", start)) != std::string::npos) {
            bool startTls = false, quit = false;
            const char *reply = Answer(state, std::string_view(pending).substr(start, end - start), startTls, quit);
            start = end + 2;
            if (reply != nullptr) {
                const int size = static_cast<int>(std::char_traits<char>::length(reply));
                if ((ssl ? SSL_write(ssl.get(), reply, size) : ::send(client, reply, size, MSG_NOSIGNAL)) <= 0)
                    quit = true;
            }
            if (startTls) {
                ssl.reset(SSL_new(ServerContext()));
                SSL_set_fd(ssl.get(), client);
                if (SSL_accept(ssl.get()) != 1)
                    quit = true;
            }
            if (quit) {
                ERR_clear_error();
                return;
            }
        }
        pending.erase(0, start);
    }
    ERR_clear_error();
}

bench::LoopbackServer &SinkServer()
{
    static bench::LoopbackServer server(TlsSmtpSink);
    return server;
}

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

double MailSender(int port, TMtSecurity security)
{
    TMailSender sender(port, "127.0.0.1", kSender, kRecivers, "", "");
    sender.UseSecurity(security, true, TheCertificate().chain);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMails; ++i)
        if (!sender.SendMail("1", kBody, kSubject))
            std::exit(1);
    return kMails / bench::SecondsSince(start);
}

// A session is kept for one host name: with the name changing from mail to
// mail none is resumed, and every handshake is a full one (the certificate's
// signature and checks).
double FullHandshakes(int port)
{
    TMailSender sender(port, "127.0.0.1", kSender, kRecivers, "", "");
    sender.UseSecurity(secStartTLS, true, TheCertificate().chain);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kMails; ++i) {
        sender.SMTP()->SetHost(i % 2 == 0 ? "localhost" : "127.0.0.1");
        if (!sender.SendMail("1", kBody, kSubject) || sender.SMTP()->TLSResumed())
            std::exit(1);
    }
    return kMails / bench::SecondsSince(start);
}

double Smtplib(int port, const std::string &text)
{
    const std::string file = TheCertificate().folder + "/mail.eml";
    if (FILE *f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    const std::string script =
        "import smtplib, ssl, sys, time\n"
        "msg = open(sys.argv[2], 'rb').read()\n"
        "port, n = int(sys.argv[1]), int(sys.argv[3])\n"
        "context = ssl.create_default_context(cafile=sys.argv[4])\n"
        "start = time.perf_counter()\n"
        "for i in range(n):\n"
        "    s = smtplib.SMTP('127.0.0.1', port, local_hostname='bench')\n"
        "    s.starttls(context=context)\n"
        "    s.ehlo()\n"
        "    s.rset()\n"
        "    s.sendmail('pellax@example.com', ['ivan@example.org', 'maria@example.org'], msg)\n"
        "    s.putcmd('QUIT')\n"
        "    s.close()\n"
        "print(n / (time.perf_counter() - start))\n";
    return bench::PythonNumber(script, {std::to_string(port), file, std::to_string(kMails), TheCertificate().chain});
}

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv); // a failed send would show its box
    const int port = SinkServer().Port();
    const std::string text = MessageText();

    std::vector<double> tls, fresh, plain, python;
    for (int round = 0; round < kRounds; ++round) {
        tls.push_back(MailSender(port, secStartTLS));
        fresh.push_back(FullHandshakes(port));
        plain.push_back(MailSender(port, secNone));
        python.push_back(Smtplib(port, text));
        std::printf("round %d: mail sender over STARTTLS %.0f (full handshakes %.0f), in plain text %.0f, smtplib "
                    "over STARTTLS %.0f mails/s\n",
                    round + 1, tls.back(), fresh.back(), plain.back(), python.back());
    }
    const double a = bench::Median(tls), f = bench::Median(fresh), b = bench::Median(plain),
                 c = bench::Median(python);
    const auto msOver = [b](double rate) { return (1.0 / rate - 1.0 / b) * 1000.0; };
    std::printf("\n%d mails a round, one session and one handshake each, %zu-byte message text; medians of %d "
                "rounds:\n",
                kMails, text.size(), kRounds);
    std::printf("  mail sender, STARTTLS, resumed      %8.0f mails/s   mail sender / smtplib = %.2f\n"
                "  mail sender, STARTTLS, full         %8.0f mails/s   mail sender / smtplib = %.2f\n"
                "  smtplib, STARTTLS, full             %8.0f mails/s\n"
                "  mail sender, plain text             %8.0f mails/s\n"
                "TLS costs the mail sender %.2f ms a mail resumed, %.2f ms with a full handshake "
                "(the plain-text session taken away)\n",
                a, c > 0 ? a / c : 0.0, f, c > 0 ? f / c : 0.0, c, b, msOver(a), msOver(f));
    return 0;
}
