// Opening a connection: refusals, the connect time limit, binding, and no
// descriptor or thread left behind.
#include "ClientOnServer.h"
#include "MtException.h"
#include "MtIOHandlerSocket.h"
#include "MtStack.h"
#include "MtTCPClient.h"
#include "ScriptedServer.h"
#include "TransportErrors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace scripted;
using ::testing::ThrowsMessage;

namespace {

// See test_stack.cpp: a label longer than 63 bytes cannot be put into a DNS
// query, so the lookup fails on this machine without sending one.
const std::string kUnresolvableHost = std::string(64, 'q') + ".invalid";

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(OpenConnection, ARefusedConnect)
{
    // With a limit the helper's error comes wrapped; without one it is the
    // socket error itself.
    const RefusedPort refused;
    const std::string refusal = "Socket Error # 10061\r\nConnection refused.";
    for (const int timeout : {1000, MtTimeoutInfinite, MtTimeoutDefault, 0}) {
        SCOPED_TRACE(timeout);
        TMtTCPClient client;
        const auto open = [&] { OpenOn(client, refused, timeout); };
        if (timeout == 1000 || timeout == MtTimeoutInfinite)
            EXPECT_THAT(open, ThrowsMessage<EMtConnectException>(refusal));
        else
            EXPECT_THAT(open, ThrowsSocketError(10061, refusal));
        EXPECT_FALSE(client.IsConnected());
        ASSERT_NE(client.IOHandler(), nullptr); // kept for the next opening
    }
}

TEST(OpenConnection, AConnectNotAcceptedInTimeTimesOut)
{
    FullListener full;
    ScriptedServer server({Send("220 ready\r\n"), WaitForClose(3000)});
    TMtTCPClient client;
    const int threads = ThreadCount();
    const int descriptors = OpenDescriptorCount();

    const auto start = Clock::now();
    EXPECT_THAT([&] { OpenOn(client, full); }, ThrowsMessage<EMtConnectTimeout>("Connect timed out."));
    const long long elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 1000);
    EXPECT_LT(elapsed, 1500);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_FALSE(client.IsConnected());

    // The same client opens again, with the handler it kept.
    TMtIOHandler *handler = client.IOHandler();
    OpenOn(client, server);
    EXPECT_EQ(client.IOHandler(), handler);
    EXPECT_EQ(client.ReadLine(), "220 ready");
}

TEST(OpenConnection, AConnectThatEndsWithinTheLimitOnTheHelperThread)
{
    // On loopback a connect usually ends at once. Here the first SYN is
    // dropped by a full queue, and the connect ends when the client sends it
    // again, about a second later, well within the limit: accepted when the
    // queue has room by then, refused when nothing listens any more.
    const int threads = ThreadCount();
    const int descriptors = OpenDescriptorCount();
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "accepted late" : "refused late");
        FullListener full;
        TMtTCPClient client;
        std::thread peer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (accepted)
                full.MakeRoom();
            else
                full.StopListening();
        });
        const auto start = Clock::now();
        if (accepted) {
            EXPECT_NO_THROW({
                OpenOn(client, full, 5000);
                EXPECT_TRUE(client.IsConnected());
                const auto *handler = dynamic_cast<TMtIOHandlerSocket *>(client.IOHandler());
                EXPECT_NE(handler, nullptr);
                if (handler != nullptr) {
                    EXPECT_EQ(handler->Endpoint()->RemoteIP(), "127.0.0.1");
                    EXPECT_EQ(handler->Endpoint()->RemotePort(), full.Port());
                    EXPECT_NE(handler->Endpoint()->Port(), 0);
                }
                // The socket blocks again: a write goes out whole.
                client.WriteLine("NOOP");
                client.CloseConnection();
            });
        } else {
            EXPECT_THAT([&] { OpenOn(client, full, 5000); },
                        ThrowsMessage<EMtConnectException>("Socket Error # 10061\r\nConnection refused."));
            EXPECT_FALSE(client.IsConnected());
        }
        EXPECT_GE(MillisecondsSince(start), 200);
        peer.join();
    }
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(OpenConnection, AnOpenConnectionIsNotOpenedAgain)
{
    ScriptedServer server({Send("220 one\r\n"), WaitForClose(3000)});
    TMtTCPClient client;
    OpenOn(client, server);
    EXPECT_THAT([&] { client.OpenConnection(1000); }, ThrowsMessage<EMtAlreadyConnected>("Already connected."));
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.ReadLine(), "220 one");
}

TEST(OpenConnection, AnUnknownHostFailsBeforeAnyConnect)
{
    const int descriptors = OpenDescriptorCount();
    TMtTCPClient client;
    client.SetHost(kUnresolvableHost);
    client.SetPort(25);
    EXPECT_THAT([&] { client.OpenConnection(1000); },
                ThrowsSocketError(11001, "Socket Error # 11001\r\nHost not found."));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(OpenConnection, APortOutOfRangeIsAnInvalidArgument)
{
    for (const int port : {-1, 65536, 65536 + 25}) {
        SCOPED_TRACE(port);
        TMtTCPClient client;
        client.SetHost("127.0.0.1");
        client.SetPort(port);
        EXPECT_THAT([&] { client.OpenConnection(1000); },
                    ThrowsMessage<EMtConnectException>("Socket Error # 10022\r\nInvalid argument."));
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST(OpenConnection, LocalBinding)
{
    ScriptedServer server({WaitForClose(3000)}, 2);
    // One free local port: the range of exactly that port binds to it.
    const int free = UnusedPort();
    {
        TMtTCPClient client;
        client.SetHost("localhost");
        client.SetPort(server.Port());
        client.SetLocalPortMin(free);
        client.SetLocalPortMax(free);
        client.OpenConnection(1000);
        auto *handler = dynamic_cast<TMtIOHandlerSocket *>(client.IOHandler());
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->Endpoint()->Port(), free);
        EXPECT_EQ(handler->Endpoint()->IP(), "127.0.0.1");
        EXPECT_EQ(handler->Endpoint()->RemotePort(), server.Port());
    }
    // A port in use: a listener holds it.
    ScriptedServer holder({});
    const struct {
        const char *name;
        int port, min, max;
        std::string message;
    } cases[] = {
        {"port in use", holder.Port(), 0, 0, "Could not bind socket. Address and port are already in use."},
        {"range upside down", 0, 5, 3, "Invalid Port Range (5 - 3)"},
        {"range all in use", 0, holder.Port(), holder.Port(),
         "Can not bind in port range (" + std::to_string(holder.Port()) + " - " + std::to_string(holder.Port()) +
             ")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TMtTCPClient client;
        client.SetBoundPort(c.port);
        client.SetLocalPortMin(c.min);
        client.SetLocalPortMax(c.max);
        EXPECT_THAT([&] { OpenOn(client, server); }, ThrowsMessage<EMtSocketHandleError>(c.message));
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST(OpenConnection, NoDescriptorOrThreadIsLeft)
{
    const int descriptors = OpenDescriptorCount();
    const int threads = ThreadCount();
    {
        const int cycles = 1000;
        ScriptedServer server({WaitForClose(3000)}, cycles);
        const RefusedPort refused;
        FullListener full;
        TMtTCPClient client;
        for (int i = 0; i < cycles; ++i) {
            OpenOn(client, server);
            client.CloseConnection();
        }
        for (const int timeout : {1000, 0, 1000})
            EXPECT_THROW(OpenOn(client, refused, timeout), EMtException);
        for (int i = 0; i < 2; ++i)
            EXPECT_THROW(OpenOn(client, full), EMtConnectTimeout);
        EXPECT_EQ(server.Finish(), "");
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(ThreadCount(), threads);
}

} // namespace
