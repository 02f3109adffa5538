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
#include "MailBench.h"
#include "MtSMTP.h"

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

double MailSender(int port, TMtSecurity security)
{
    TMailSender sender(port, "127.0.0.1", bench::kMailSender, bench::kMailRecivers, "", "");
    sender.UseSecurity(security, true, TheCertificate().chain);
    return bench::SendMailsRate(sender, kMails, [](int) {});
}

// A session is kept for one host name: with the name changing from mail to
// mail none is resumed, and every handshake is a full one (the certificate's
// signature and checks).
double FullHandshakes(int port)
{
    TMailSender sender(port, "127.0.0.1", bench::kMailSender, bench::kMailRecivers, "", "");
    sender.UseSecurity(secStartTLS, true, TheCertificate().chain);
    return bench::SendMailsRate(sender, kMails, [&](int i) {
        sender.SMTP()->SetHost(i % 2 == 0 ? "localhost" : "127.0.0.1");
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv); // a failed send would show its box
    const int port = SinkServer().Port();
    const std::string text = bench::MailText();

    std::vector<double> tls, fresh, plain, python;
    for (int round = 0; round < kRounds; ++round) {
        tls.push_back(MailSender(port, secStartTLS));
        fresh.push_back(FullHandshakes(port));
        plain.push_back(MailSender(port, secNone));
        python.push_back(bench::SmtplibRate(port, text, kMails, TheCertificate().chain));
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
