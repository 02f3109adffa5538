// Opening and closing a connection with the 1000 ms connect limit of the mail
// path, against the same loop written with a plain blocking connect(). A
// finished connect is noticed at once, so the ratio stays close to 1.
#include "BenchSupport.h"

#include "MtTCPClient.h"

namespace {

constexpr int kOpens = 2000;

// Accepts and closes at once.
bench::LoopbackServer &Server()
{
    static bench::LoopbackServer server([](int, int) {});
    return server;
}

void OpenConnectionWithLimit(benchmark::State &state)
{
    TMtTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(Server().Port());
    for (auto _ : state) {
        client.OpenConnection(1000);
        client.CloseConnection();
    }
}
BENCHMARK(OpenConnectionWithLimit)->Iterations(kOpens)->UseRealTime()->Unit(benchmark::kMicrosecond);

void OpenConnectionNoLimit(benchmark::State &state)
{
    TMtTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(Server().Port());
    for (auto _ : state) {
        client.OpenConnection(MtTimeoutDefault);
        client.CloseConnection();
    }
}
BENCHMARK(OpenConnectionNoLimit)->Iterations(kOpens)->UseRealTime()->Unit(benchmark::kMicrosecond);

void PlainBlockingConnect(benchmark::State &state)
{
    for (auto _ : state) {
        const int fd = bench::PlainConnect(Server().Port());
        if (fd == -1) {
            state.SkipWithError("connect failed");
            break;
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}
BENCHMARK(PlainBlockingConnect)->Iterations(kOpens)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::RunAndCompare(argc, argv,
                                {{"OpenConnectionWithLimit", "PlainBlockingConnect"},
                                 {"OpenConnectionNoLimit", "PlainBlockingConnect"}});
}
