// One exchange of the mail path's data phase: a command and its reply, twelve
// lines of message text, the end line and its reply. The connection that
// holds the text lines back is compared with the same exchange written with
// plain sends: one send per line marked "more" (the same system calls), all
// lines in one send (the fewest system calls), and one send per line with the
// Nagle algorithm on, which stalls on the server's delayed acknowledgement,
// as does the connection when it does not hold lines back.
#include "BenchSupport.h"

#include "MtTCPClient.h"

#include <string>

namespace {

constexpr int kExchanges = 2000;
// The per-line forms wait about 40 ms per exchange; fewer rounds keep the run
// short, and the time per exchange is what is compared.
constexpr int kStalledExchanges = 100;

const std::string kLine = "Body text of a queued mail, long enough to be like a real line: 0123456789";

// Answers "DATA" with 354 and the end line with 250; ignores other lines.
void Serve(int client, int stop)
{
    bool inData = false;
    bench::ServeLines(client, stop, [&](std::string_view line) {
        if (!inData && line == "DATA") {
            inData = true;
            return bench::Reply(client, "354 go ahead\r\n");
        }
        if (inData && line == ".") {
            inData = false;
            return bench::Reply(client, "250 queued\r\n");
        }
        return true;
    });
}

bench::LoopbackServer &Server()
{
    static bench::LoopbackServer server(Serve);
    return server;
}

void ConnectionExchange(benchmark::State &state, bool holdBack)
{
    TMtTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(Server().Port());
    client.OpenConnection(1000);
    for (auto _ : state) {
        client.WriteLine("DATA");
        if (client.ReadLine() != "354 go ahead") {
            state.SkipWithError("unexpected reply");
            break;
        }
        client.SetHoldBackLines(holdBack);
        for (int i = 0; i < 12; ++i)
            client.WriteLine(kLine);
        client.SetHoldBackLines(false);
        client.WriteLine(".");
        if (client.ReadLine() != "250 queued") {
            state.SkipWithError("unexpected reply");
            break;
        }
    }
    client.CloseConnection();
}

void HeldBackLines(benchmark::State &state)
{
    ConnectionExchange(state, true);
}
BENCHMARK(HeldBackLines)->Iterations(kExchanges)->UseRealTime()->Unit(benchmark::kMicrosecond);

void ConnectionLinePerSend(benchmark::State &state)
{
    ConnectionExchange(state, false);
}
BENCHMARK(ConnectionLinePerSend)->Iterations(kStalledExchanges)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Reads one reply line from a plain socket.
bool PlainReadLine(int fd, std::string &pending, std::string &line)
{
    char buffer[4096];
    size_t end;
    while ((end = pending.find("\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(n));
    }
    line = pending.substr(0, end);
    pending.erase(0, end + 2);
    return true;
}

bool PlainSend(int fd, const std::string &bytes, int flags = 0)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | flags) == static_cast<ssize_t>(bytes.size());
}

enum class PlainForm { OneSend, SendPerLine, SendPerLineMore };

void PlainExchange(benchmark::State &state, PlainForm form)
{
    const int fd = bench::PlainConnect(Server().Port());
    if (fd == -1) {
        state.SkipWithError("connect failed");
        return;
    }
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += kLine + "\r\n";
    text += ".\r\n";
    std::string pending, line;
    for (auto _ : state) {
        bool ok = PlainSend(fd, "DATA\r\n") && PlainReadLine(fd, pending, line) && line == "354 go ahead";
        if (form == PlainForm::OneSend) {
            ok = ok && PlainSend(fd, text);
        } else {
            const int flags = form == PlainForm::SendPerLineMore ? MSG_MORE : 0;
            for (int i = 0; i < 12; ++i)
                ok = ok && PlainSend(fd, kLine + "\r\n", flags);
            ok = ok && PlainSend(fd, ".\r\n");
        }
        ok = ok && PlainReadLine(fd, pending, line) && line == "250 queued";
        if (!ok) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    ::close(fd);
}

void PlainOneSend(benchmark::State &state)
{
    PlainExchange(state, PlainForm::OneSend);
}
BENCHMARK(PlainOneSend)->Iterations(kExchanges)->UseRealTime()->Unit(benchmark::kMicrosecond);

void PlainSendPerLine(benchmark::State &state)
{
    PlainExchange(state, PlainForm::SendPerLine);
}
BENCHMARK(PlainSendPerLine)->Iterations(kStalledExchanges)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same system calls as the connection that holds lines back, written by
// hand: what the connection's own work adds shows against this.
void PlainSendPerLineMore(benchmark::State &state)
{
    PlainExchange(state, PlainForm::SendPerLineMore);
}
BENCHMARK(PlainSendPerLineMore)->Iterations(kExchanges)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::RunAndCompare(argc, argv,
                                {{"HeldBackLines", "PlainSendPerLineMore"},
                                 {"HeldBackLines", "PlainOneSend"},
                                 {"PlainSendPerLine", "PlainOneSend"},
                                 {"ConnectionLinePerSend", "HeldBackLines"}});
}
