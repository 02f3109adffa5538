// Line input and output of a connection, against scripted loopback servers.
#include "ClientOnServer.h"
#include "MtException.h"
#include "MtIOHandlerSocket.h"
#include "MtStack.h"
#include "MtTCPClient.h"
#include "ScriptedServer.h"
#include "TransportErrors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <string>
#include <vector>

using namespace scripted;
using ::testing::AnyOf;
using ::testing::Property;
using ::testing::Throws;
using ::testing::ThrowsMessage;

namespace {

// Only LF ends a line, and a single CR before it is dropped, so CR CR LF leaves one CR in the
// line. Bytes after the LF stay buffered for the next read, and NUL bytes are plain data.
TEST(TcpReadLine, TerminatorsPiecesAndLeftovers)
{
    const struct {
        const char *name;
        std::vector<Step> script;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF", {Send("abc\r\n")}, {"abc"}},
        {"LF alone", {Send("abc\n")}, {"abc"}},
        {"CR CR LF keeps one CR", {Send("abc\r\r\n")}, {"abc\r"}},
        {"bytes after the LF stay", {Send("one\r\ntwo\r\n\r\nthree\n")}, {"one", "two", "", "three"}},
        {"a line in pieces", {Send("ab"), Wait(30), Send("c"), Wait(30), Send("\r"), Wait(30), Send("\nd\r\n")},
         {"abc", "d"}},
        {"NUL bytes are data", {Send(std::string("a\0b\r\n", 5))}, {std::string("a\0b", 3)}},
        {"16383 bytes are allowed", {Send(std::string(16383, 'x') + "\r\n")}, {std::string(16383, 'x')}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> script = c.script;
        // The server stays open after its script, so the client reads data and does not meet a
        // close.
        script.push_back(WaitForClose(2000));
        ScriptedServer server(script);
        TMtTCPClient client;
        OpenOn(client, server);
        for (const std::string &line : c.lines)
            EXPECT_EQ(client.ReadLine(), line);
        // After the expected lines no byte may remain, so no terminator byte was left behind.
        EXPECT_EQ(client.PendingInput().Size(), 0u);
    }
}

// 16384 bytes before the LF, or that many bytes with no LF at all, go over the limit; 16383 bytes
// in the test above are still allowed. The read raises, but the bytes stay buffered and the
// connection stays open.
TEST(TcpReadLine, OverLongInputRaisesAndStaysBuffered)
{
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"16384 bytes and CR LF", std::string(16384, 'x') + "\r\n"},
        {"more than 16384 bytes without LF", std::string(20000, 'y')},
        {"a stream of NUL bytes", std::string(40000, '\0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({Send(c.bytes), WaitForClose(2000)});
        TMtTCPClient client;
        OpenOn(client, server);
        EXPECT_THAT([&] { client.ReadLine(); },
                    ThrowsMessage<EMtReadLnMaxLineLengthExceeded>("Max line length exceeded."));
        EXPECT_GT(client.PendingInput().Size(), 16384u);
        EXPECT_TRUE(client.IsConnected());
    }
}

// With maSplit and a limit of 10, the 15-byte line comes out as its first 10 bytes with
// ReadLineSplit true, then the other 5 with it false; the next line is read whole.
TEST(TcpReadLine, SplitHandsOutOverLongLinesInPieces)
{
    ScriptedServer server({Send("abcdefghijklmno\r\nshort\r\n"), WaitForClose(2000)});
    TMtTCPClient client;
    client.SetMaxLineLength(10);
    client.SetMaxLineAction(maSplit);
    OpenOn(client, server);
    EXPECT_EQ(client.ReadLine(), "abcdefghij");
    EXPECT_TRUE(client.ReadLineSplit());
    EXPECT_EQ(client.ReadLine(), "klmno");
    EXPECT_FALSE(client.ReadLineSplit());
    EXPECT_EQ(client.ReadLine(), "short");
}

TEST(TcpReadLine, ATerminatorOfSeveralBytesFoundAcrossPieces)
{
    // The five-byte terminator is split over two sends 50 ms apart, and the first piece ends with
    // three of its bytes, so a partial match must carry over to the next receive.
    ScriptedServer server({Send("body\r\n."), Wait(50), Send("\r\nnext\n"), WaitForClose(2000)});
    TMtTCPClient client;
    OpenOn(client, server);
    EXPECT_EQ(client.ReadLine("\r\n.\r\n"), "body");
    EXPECT_EQ(client.ReadLine(), "next");
}

TEST(TcpReadLine, OneByteReceivesResumeTheSearch)
{
    ScriptedServer server({Send("first line\r\nsecond\nthird\r\n.\r\nrest\r\n"), WaitForClose(2000)});
    TMtTCPClient client;
    // A receive size of 1 makes each byte arrive alone, so every search must resume where the last
    // one stopped, including the five-byte terminator.
    client.SetRecvBufferSize(1);
    OpenOn(client, server);
    EXPECT_EQ(client.ReadLine(), "first line");
    EXPECT_EQ(client.ReadLine(), "second");
    EXPECT_EQ(client.ReadLine("\r\n.\r\n"), "third");
    EXPECT_EQ(client.ReadLine(), "rest");
}

TEST(TcpReadLine, NonEmptyLineSkipsBlankLinesAndTrims)
{
    ScriptedServer server({Send("\r\n   \r\n\t\r\n  250 ok \t\r\n"), WaitForClose(2000)});
    TMtTCPClient client;
    OpenOn(client, server);
    // Lines holding only CR LF, spaces or a tab are skipped, and spaces and tabs are trimmed from
    // both ends of the first line that has other text.
    EXPECT_EQ(client.ReadNonEmptyLine(), "250 ok");
}

// Complete lines are still handed out after the peer closed. A trailing half line is never
// returned; instead the read raises EMtConnClosedGracefully, the socket is released and
// OnDisconnected runs.
TEST(TcpPeerClose, ClosedWithNothingOrHalfALineBuffered)
{
    const struct {
        const char *name;
        std::vector<Step> script;
        std::vector<std::string> lines; // complete lines still delivered
    } cases[] = {
        {"nothing buffered", {Close()}, {}},
        {"half a line buffered", {Send("220 hal"), Close()}, {}},
        {"complete lines, then half a line", {Send("a\r\nb\r\nhal"), Close()}, {"a", "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        TMtTCPClient client;
        bool notified = false;
        client.OnDisconnected = [&](TMtTCPConnection &) { notified = true; };
        OpenOn(client, server);
        for (const std::string &line : c.lines)
            EXPECT_EQ(client.ReadLine(), line);
        EXPECT_THAT([&] { client.ReadLine(); },
                    ThrowsMessage<EMtConnClosedGracefully>("Connection Closed Gracefully."));
        EXPECT_FALSE(client.IsConnected());
        // The handler is kept but holds no socket, unlike after CloseConnection, which leaves no
        // handler at all.
        EXPECT_FALSE(client.IOHandler()->HasSocket());
        EXPECT_TRUE(notified);
        // A write once the close was seen, and a further read, raise the same.
        EXPECT_THAT([&] { client.WriteLine("QUIT"); },
                    ThrowsMessage<EMtConnClosedGracefully>("Connection Closed Gracefully."));
        EXPECT_THAT([&] { client.ReadLine(); },
                    ThrowsMessage<EMtConnClosedGracefully>("Connection Closed Gracefully."));
    }
}

TEST(TcpPeerClose, AResetPeerRaisesSocketErrors)
{
    // The server resets once it has the client's first line, so that the
    // reset never races with the opening.
    {
        ScriptedServer server({Expect("HELLO"), Reset()});
        TMtTCPClient client;
        OpenOn(client, server);
        client.WriteLine("HELLO");
        EXPECT_THAT([&] { client.ReadLine(); },
                    ThrowsMessage<EMtSocketError>("Socket Error # 10054\r\nConnection reset by peer."));
    }
    {
        // Writing to a reset peer: the socket is released and the send's own
        // error raised; the process gets no SIGPIPE.
        ScriptedServer server({Expect("HELLO"), Reset()});
        TMtTCPClient client;
        OpenOn(client, server);
        client.WriteLine("HELLO");
        // An empty result from Finish is required before writing, so the writes start only after
        // the server's script, reset included, has run.
        ASSERT_EQ(server.Finish(), "");
        EXPECT_THAT(
            [&] {
                // The first writes may still be taken into the send queue, so up to 100 lines are
                // written until one meets the reset; depending on what the send sees, the code is
                // 10054 or 10058.
                for (int i = 0; i < 100; ++i)
                    client.WriteLine("DATA LINE");
            },
            Throws<EMtSocketError>(Property("SocketErrorCode", &EMtSocketError::SocketErrorCode, AnyOf(10054, 10058))));
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST(TcpWrite, LinesGoOutAsTheyAreWithCrLf)
{
    // Expect("") matches the empty line from WriteLine(""), while WriteText("") sends nothing at
    // all.
    ScriptedServer server({Expect(""), Expect("HELO x"), Expect(std::string("8\xff\0bit", 6)), WaitForClose(2000)});
    TMtTCPClient client;
    OpenOn(client, server);
    client.WriteText("");
    client.WriteLine("");
    client.WriteLine("HELO x");
    // WriteText sends its bytes as given, so this line brings its own CR LF, and 0xFF and the NUL
    // pass through; the server gets 2 + 8 + 8 = 18 bytes.
    client.WriteText(std::string("8\xff\0bit\r\n", 8));
    client.CloseConnection();
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Received(), std::string("\r\nHELO x\r\n8\xff\0bit\r\n", 18));
    EXPECT_FALSE(client.IsConnected());
    // CloseConnection frees the handler itself, unlike a close by the peer, which keeps it.
    EXPECT_EQ(client.IOHandler(), nullptr);
}

TEST(TcpWrite, NotConnected)
{
    TMtTCPClient client;
    // Before OpenConnection, both writing and reading raise EMtNotConnected.
    EXPECT_THAT([&] { client.WriteLine("x"); }, ThrowsMessage<EMtNotConnected>("Not Connected"));
    EXPECT_THAT([&] { client.ReadLine(); }, ThrowsMessage<EMtNotConnected>("Not Connected"));
    EXPECT_FALSE(client.IsConnected());
}

// Bytes that the system holds in the socket's send queue, not yet sent.
int UnsentBytes(TMtTCPClient &client)
{
    auto *handler = dynamic_cast<TMtIOHandlerSocket *>(client.IOHandler());
    int unsent = -1;
    // The ioctl reports how many bytes are in the send queue and not yet sent. -1 comes back when
    // there is no socket handler or the call fails, so both the > 0 and the == 0 checks fail.
    if (handler == nullptr || ::ioctl(handler->Endpoint()->SocketHandle(), SIOCOUTQNSD, &unsent) == -1)
        return -1;
    return unsent;
}

TEST(TcpWrite, HeldBackLinesLeaveTogetherAndAReadReleasesThem)
{
    std::vector<Step> script{Expect("DATA"), Send("354 go ahead\r\n")};
    for (int i = 0; i < 12; ++i)
        script.push_back(Expect("line " + std::to_string(i)));
    script.push_back(Expect("."));
    script.push_back(Send("250 queued\r\n"));
    script.push_back(Expect("NOOP"));
    script.push_back(Send("250 ok\r\n"));
    script.push_back(WaitForClose(3000));
    ScriptedServer server(script);
    TMtTCPClient client;
    client.SetReadTimeout(3000);
    OpenOn(client, server);
    client.WriteLine("DATA");
    EXPECT_EQ(client.ReadLine(), "354 go ahead");
    // With hold-back on, the 12 lines stay queued in the system instead of leaving one by one;
    // turning it off and writing the end line sends them together.
    client.SetHoldBackLines(true);
    for (int i = 0; i < 12; ++i)
        client.WriteLine("line " + std::to_string(i));
    EXPECT_GT(UnsentBytes(client), 0); // held by the system, not by us
    client.SetHoldBackLines(false);
    client.WriteLine(".");
    EXPECT_EQ(UnsentBytes(client), 0); // the end line took the run with it
    EXPECT_EQ(client.ReadLine(), "250 queued");

    // A line held back, then a read: the read sends the line before it waits.
    client.SetHoldBackLines(true);
    client.WriteLine("NOOP");
    EXPECT_GT(UnsentBytes(client), 0);
    // A 1 ms limit may end the read empty before the reply arrives. What counts is that the
    // held-back NOOP was sent before waiting, so the queue is empty afterwards; if the first read
    // came back empty, the reply is read again.
    const std::string early = client.ReadLine("\n", 1);
    EXPECT_EQ(UnsentBytes(client), 0);
    EXPECT_EQ(early.empty() ? client.ReadLine() : early, "250 ok");
    client.SetHoldBackLines(false);
    client.CloseConnection();
    EXPECT_EQ(server.Finish(), "");
}

TEST(TcpTimeouts, ASilentServer)
{
    const struct {
        int readTimeout;
        int minimumMs;
    } cases[] = {{300, 300}, {5000, 5000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.readTimeout);
        // The server stays silent for 3 s longer than the read timeout, so only the client's
        // timeout can end the read. The elapsed time must reach the timeout, and the connection
        // stays open afterwards.
        ScriptedServer server({WaitForClose(c.readTimeout + 3000)});
        TMtTCPClient client;
        client.SetReadTimeout(c.readTimeout);
        OpenOn(client, server);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THAT([&] { client.ReadLine(); }, ThrowsMessage<EMtReadTimeout>("Read Timeout"));
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GE(elapsed.count(), c.minimumMs);
        EXPECT_TRUE(client.IsConnected());
    }
}

TEST(TcpTimeouts, AnExplicitLimitEndsTheReadEmpty)
{
    ScriptedServer server({Wait(400), Send("late\r\n"), WaitForClose(3000)});
    TMtTCPClient client;
    OpenOn(client, server);
    // With a limit passed to ReadLine, the read ends with an empty line and sets ReadLineTimedOut
    // instead of raising EMtReadTimeout. The late line is still read afterwards, and reading it
    // clears the flag.
    EXPECT_EQ(client.ReadLine("\n", 100), "");
    EXPECT_TRUE(client.ReadLineTimedOut());
    EXPECT_EQ(client.ReadLine(), "late");
    EXPECT_FALSE(client.ReadLineTimedOut());
}

TEST(TcpTimeouts, AServerThatNeverReadsFailsTheWriteWithinTheLimit)
{
    // The server never reads, so the send queue fills up. The 64 KiB lines are written until a
    // send waits longer than the 300 ms set as the read timeout, which raises 10060.
    ScriptedServer server({Wait(20000)});
    TMtTCPClient client;
    client.SetReadTimeout(300);
    OpenOn(client, server);
    const std::string line(65536, 'z');
    EXPECT_THAT(
        [&] {
            for (int i = 0; i < 100000; ++i)
                client.WriteLine(line);
        },
        ThrowsSocketError(10060, "Socket Error # 10060\r\nConnection timed out."));
}

TEST(TcpStatus, OpeningAndClosingReportTheirSteps)
{
    ScriptedServer server({WaitForClose(2000)});
    TMtTCPClient client;
    std::vector<std::string> texts;
    client.OnStatus = [&](TMtComponent &, TMtStatus, const std::string &text) { texts.push_back(text); };
    client.SetHost("LocalHost");
    client.SetPort(server.Port());
    client.OpenConnection(1000);
    client.CloseConnection();
    // The resolving text keeps the host as it was spelled, while the connecting text shows the
    // resolved address.
    const std::vector<std::string> expected{"Resolving hostname LocalHost.", "Connecting to 127.0.0.1.", "Connected.",
                                            "Disconnecting.", "Disconnected."};
    EXPECT_EQ(texts, expected);
}

// Take and Discard only move an offset forward. Once 3 + 32765 = 32768 bytes have been consumed,
// the buffer compacts: the offset returns to 0 and 40004 - 32768 = 7236 bytes remain. The
// callback's counts add up to all 40004 bytes appended.
TEST(TcpBuffers, ManagedBufferAdvancesAnOffsetAndCompacts)
{
    size_t removed = 0;
    TMtManagedBuffer buffer([&](size_t count) { removed += count; });
    buffer.Append(std::string(40000, 'a').data(), 40000);
    buffer.Append("tail", 4);
    EXPECT_EQ(buffer.Take(3), "aaa");
    EXPECT_EQ(buffer.Offset(), 3u);
    buffer.Discard(32765);
    EXPECT_EQ(buffer.Offset(), 0u); // the consumed prefix reached 32768
    EXPECT_EQ(buffer.Size(), 40004u - 32768u);
    // A Take larger than Size raises and leaves the buffer as it was; the later Discard of Size()
    // - 4 still leaves "tail".
    EXPECT_THAT([&] { buffer.Take(100000); }, ThrowsMessage<EMtNotEnoughDataInBuffer>("Not enough data in buffer."));
    buffer.Discard(buffer.Size() - 4);
    EXPECT_EQ(buffer.Take(4), "tail");
    EXPECT_EQ(buffer.Size(), 0u);
    // Taking the last bytes empties the buffer and resets the offset to 0.
    EXPECT_EQ(buffer.Offset(), 0u);
    EXPECT_EQ(removed, 40004u);
}

} // namespace
