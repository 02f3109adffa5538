// The socket stack: error codes and texts, resolution rules, the shared stack.
#include "MtComponent.h"
#include "MtException.h"
#include "MtStack.h"
#include "TransportErrors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using ::testing::Property;
using ::testing::Throws;
using ::testing::ThrowsMessage;

namespace {

// A name that fails to resolve without any query leaving the machine: a DNS
// label holds at most 63 bytes, so the resolver cannot even build a query
// for this one and fails after looking in /etc/hosts (checked with strace:
// no AF_INET socket is opened by the lookup).
const std::string kUnresolvableHost = std::string(64, 'q') + ".invalid";

// Each errno value is checked twice: ErrnoToCode must give the table's code, and ThrowSocketError
// on that code must raise an error with the same code and the full text, CR LF included. EPIPE and
// ESHUTDOWN share one code and text, and the text for EWOULDBLOCK keeps its trailing space.
TEST(StackErrors, SystemErrorsMapOntoTheCodesAndTextsOfTheTable)
{
    const struct {
        int error;
        int code;
        const char *message;
    } cases[] = {
        {ECONNREFUSED, 10061, "Socket Error # 10061\r\nConnection refused."},
        {ETIMEDOUT, 10060, "Socket Error # 10060\r\nConnection timed out."},
        {ECONNRESET, 10054, "Socket Error # 10054\r\nConnection reset by peer."},
        {EPIPE, 10058, "Socket Error # 10058\r\nCannot send or receive after socket is closed."},
        {ESHUTDOWN, 10058, "Socket Error # 10058\r\nCannot send or receive after socket is closed."},
        {ECONNABORTED, 10053, "Socket Error # 10053\r\nSoftware caused connection abort."},
        {EADDRINUSE, 10048, "Socket Error # 10048\r\nAddress already in use."},
        {EBADF, 10009, "Socket Error # 10009\r\nBad file number."},
        {ENOTSOCK, 10038, "Socket Error # 10038\r\nSocket operation on non-socket."},
        {EWOULDBLOCK, 10035, "Socket Error # 10035\r\nOperation would block. "},
        {ENOTEMPTY, 10066, "Socket Error # 10066\r\nDirectory not empty"},
    };
    TMtComponent holder; // keeps the shared stack alive
    for (const auto &c : cases) {
        EXPECT_EQ(TMtStack::ErrnoToCode(c.error), c.code) << c.message;
        EXPECT_THAT([&] { GStack()->ThrowSocketError(c.code); }, ThrowsSocketError(c.code, c.message));
    }
    // No errno in the table maps to 11001; it is checked here because the resolution tests below
    // expect it, with this text, for an unknown host.
    EXPECT_THAT([] { GStack()->ThrowSocketError(11001); },
                ThrowsSocketError(11001, "Socket Error # 11001\r\nHost not found."));
    // A code outside the table has no text: the message ends with CR LF.
    EXPECT_THAT([] { GStack()->ThrowSocketError(10093); }, ThrowsSocketError(10093, "Socket Error # 10093\r\n"));
}

TEST(StackErrors, CheckSocketResultRaisesUnlessTheCodeIsIgnored)
{
    TMtComponent holder;
    TMtStack &stack = *GStack();
    // Results 0 and 5 are not failures, so false comes back, even when a code to ignore is given.
    EXPECT_FALSE(stack.CheckSocketResult(0));
    EXPECT_FALSE(stack.CheckSocketResult(5, {10061}));

    // errno is set by hand so that the -1 result is read as this failure; 10061 is in the list to
    // ignore, so the call returns true instead of raising, yet LastSocketError still records the
    // code.
    errno = ECONNREFUSED;
    EXPECT_TRUE(stack.CheckSocketResult(-1, {10053, 10061}));
    EXPECT_EQ(stack.LastSocketError(), 10061);

    // 10054 is not in the list, so the same call raises; the code is still recorded, as the check
    // after the throw shows.
    errno = ECONNRESET;
    EXPECT_THAT([&] { stack.CheckSocketResult(-1, {10061}); },
                Throws<EMtSocketError>(Property("SocketErrorCode", &EMtSocketError::SocketErrorCode, 10054)));
    EXPECT_EQ(stack.LastSocketError(), 10054);
}

TEST(StackResolve, LocalhostAndDottedQuadsResolveWithoutALookup)
{
    TMtComponent holder;
    TMtStack &stack = *GStack();
    // Case does not matter: each spelling of localhost gives the loopback text.
    for (const char *name : {"localhost", "LocalHost", "LOCALHOST"})
        EXPECT_EQ(stack.ResolveHostAddress(name), "127.0.0.1") << name;
    EXPECT_EQ(stack.ResolveHostAddress("10.1.2.3"), "10.1.2.3");
}

// A dotted quad has exactly four parts, each made only of digits and at most 255; leading zeros
// are allowed. A sign, a trailing space, an empty part, letters, three or five parts, and an
// eleven-digit part are each rejected.
TEST(StackResolve, DottedQuadRules)
{
    const struct {
        const char *text;
        bool dotted;
    } cases[] = {
        {"10.1.2.3", true},   {"0.0.0.0", true},     {"255.255.255.255", true}, {"010.1.2.3", true},
        {"300.1.2.3", false}, {"1.2.3", false},      {"1.2.3.256", false},      {"1.2.3.4.5", false},
        {"1.2..3", false},    {"a.b.c.d", false},    {"", false},               {"1.2.3.-1", false},
        {"1.2.3.4 ", false},  {"99999999999.1.1.1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMtStack::IsDottedQuad(c.text), c.dotted) << c.text;

    // Unlike the static IsDottedQuad above, the text to address round trip goes through the shared
    // stack, so a holder is needed from here on.
    TMtComponent holder;
    // Leading zeros are decimal, as in the test above.
    EXPECT_EQ(GStack()->AddressToText(GStack()->TextToAddress("010.001.2.3")), "10.1.2.3");
}

// Both names must raise 11001 with the host-not-found text. The second is built with an explicit
// length of 18 so that its NUL byte and the bytes after it stay in the string.
TEST(StackResolve, AnUnknownHostIsHostNotFound)
{
    TMtComponent holder;
    // The second name would be "localhost" if the NUL byte cut it short.
    for (const std::string &host : {kUnresolvableHost, std::string("localhost\0.invalid", 18)})
        EXPECT_THAT([&] { GStack()->ResolveHostAddress(host); },
                    ThrowsSocketError(11001, "Socket Error # 11001\r\nHost not found."));
}

TEST(StackSockets, NewSocketIsCloseOnExecAndLocalHostNameIsTheSystems)
{
    TMtComponent holder;
    TMtStack &stack = *GStack();
    const int socket = stack.NewSocket(SOCK_STREAM, 0);
    // FD_CLOEXEC set means the socket is closed in any program started by exec.
    EXPECT_NE(::fcntl(socket, F_GETFD) & FD_CLOEXEC, 0);
    stack.CloseSocket(socket);

    char name[256] = {};
    // gethostname gets one byte less than the zeroed buffer, so the name stays NUL-terminated even
    // if it is cut short.
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(stack.LocalHostName(), name);
}

TEST(StackSockets, ServiceNamesAndNumbers)
{
    TMtComponent holder;
    TMtStack &stack = *GStack();
    EXPECT_EQ(stack.ServByName("smtp"), 25); // from /etc/services
    // Digits are taken as the port number itself. An unknown name raises EMtInvalidServiceName,
    // whose message begins with that name.
    EXPECT_EQ(stack.ServByName("2525"), 2525);
    EXPECT_THAT([&] { stack.ServByName("no-such-service"); },
                ThrowsMessage<EMtInvalidServiceName>("no-such-service is not a valid service."));
}

TEST(StackShared, TheComponentsShareOneStackThatTheLastOneFrees)
{
    // The test needs no living component at its start; in this file each holder is a local that is
    // destroyed when its test ends.
    ASSERT_EQ(MtComponentCount(), 0);
    ASSERT_EQ(GStack(), nullptr);
    auto first = std::make_unique<TMtComponent>();
    TMtStack *shared = GStack();
    ASSERT_NE(shared, nullptr);
    auto second = std::make_unique<TMtComponent>();
    EXPECT_EQ(GStack(), shared);
    EXPECT_EQ(MtComponentCount(), 2);
    // Freeing one of two components leaves the stack in place; only the last one frees it.
    first.reset();
    EXPECT_EQ(GStack(), shared);
    second.reset();
    EXPECT_EQ(GStack(), nullptr);
    TMtComponent later;
    // A component made after the last one was freed creates a stack again; only non-null is
    // checked, since the new pointer may or may not equal the old one.
    EXPECT_NE(GStack(), nullptr);
}

TEST(StackExceptions, FormattedMessagesAndTheFamily)
{
    EXPECT_EQ(EMtInvalidPortRange(5, 3).Message(), "Invalid Port Range (5 - 3)");
    EXPECT_EQ(EMtCanNotBindPortInRange(4000, 4010).Message(), "Can not bind in port range (4000 - 4010)");
    EXPECT_EQ(EMtInvalidServiceName("smtpx").Message(), "smtpx is not a valid service.");
    EXPECT_EQ(EMtFileNotFound("a.txt").Message(), "File \"a.txt\" not found");
    // With 0 and an empty extra text the message is the first text alone; in the next case, with
    // 126, the extra text is joined after a colon and a space.
    EXPECT_EQ(EMtWS2StubError("Error on call Winsock2 library function send", 0, "").Message(),
              "Error on call Winsock2 library function send");
    EXPECT_EQ(EMtWS2StubError("Error on loading Winsock2 library (WS2_32.DLL)", 126, "not found").Message(),
              "Error on loading Winsock2 library (WS2_32.DLL): not found");
    // Every error of the transport is caught as EMtException.
    EXPECT_THROW(throw EMtConnClosedGracefully(), EMtException);
    EXPECT_THROW(throw EMtStackInitializationFailed(), EMtException);
    EXPECT_THROW(throw EMtCouldNotBindSocket(), EMtException);
    EXPECT_THROW(throw EMtNotEnoughDataInBuffer(), EMtException);
}

TEST(StackComponent, StatusTexts)
{
    // Resolving and connecting put the given text into their sentence, connected ignores it, and
    // hsStatusText returns it unchanged.
    EXPECT_EQ(TMtComponent::StatusText(hsResolving, "mail.example"), "Resolving hostname mail.example.");
    EXPECT_EQ(TMtComponent::StatusText(hsConnecting, "127.0.0.1"), "Connecting to 127.0.0.1.");
    EXPECT_EQ(TMtComponent::StatusText(hsConnected, "x"), "Connected.");
    EXPECT_EQ(TMtComponent::StatusText(hsDisconnecting), "Disconnecting.");
    EXPECT_EQ(TMtComponent::StatusText(hsDisconnected), "Disconnected.");
    EXPECT_EQ(TMtComponent::StatusText(hsStatusText, "any text"), "any text");
}

} // namespace
