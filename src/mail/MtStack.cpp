/*
 * A shared IPv4 socket stack over POSIX calls. The first registered component creates it and the
 * last removal destroys it; GStack reads it without the lock through an atomic pointer. The
 * wrappers mostly return the system call's result unchanged. Errors become numeric codes through
 * the errno table, are named through the error table, and are raised as EMtSocketError by
 * CheckSocketResult and ThrowSocketError. Dotted quads are parsed and formatted here, and names
 * are resolved with getaddrinfo.
 */
#include "MtStack.h"

#include "AsciiText.h"
#include "MtException.h"
#include "MtGlobal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

// The stack lock guards the component count and the creation and release of
// the shared stack.
std::mutex gStackLock;
int gComponentCount = 0;
std::unique_ptr<TMtStack> gStackOwner;
// The atomic pointer lets GStack read without the lock; its release stores pair with the acquire
// load.
std::atomic<TMtStack *> gStack{nullptr};

// The code that the error table names "Host not found."
constexpr int HostNotFound = 11001;

struct ErrorEntry {
    int code;
    const char *text;
};

// Codes missing from this table get empty text from SocketErrorText.
const ErrorEntry kErrorTable[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
    {11001, "Host not found."},
};

struct ErrnoEntry {
    int error;
    int code;
};

// Several errno values can share one code; for example, EACCES and EPERM both map to 10013.
const ErrnoEntry kErrnoTable[] = {
    {EINTR, 10004},        {EBADF, 10009},          {EACCES, 10013},          {EPERM, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},         {EMFILE, 10024},          {ENFILE, 10024},
    {EWOULDBLOCK, 10035},  {EINPROGRESS, 10036},    {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},       {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},  {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},     {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},      {ECONNABORTED, 10053},    {ECONNRESET, 10054},
    {ENOBUFS, 10055},      {ENOMEM, 10055},         {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},    {EPIPE, 10058},          {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {ELOOP, 10062},          {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},
};

// An empty ip means any local address. Any other text must be a dotted quad, or TextToAddress
// throws, so host names have to be resolved first.
sockaddr_in MakeAddress(const TMtStack &stack, const std::string &ip, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (ip.empty())
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    else
        address.sin_addr = stack.TextToAddress(ip);
    return address;
}

void ReadAddress(const TMtStack &stack, const sockaddr_in &address, std::string &ip, int &port)
{
    ip = stack.AddressToText(address.sin_addr);
    port = ntohs(address.sin_port);
}

} // namespace

// --- Shared stack -----------------------------------------------------------

TMtStack *GStack()
{
    return gStack.load(std::memory_order_acquire);
}

int MtComponentCount()
{
    std::lock_guard<std::mutex> lock(gStackLock);
    return gComponentCount;
}

void MtStackAddComponent()
{
    std::lock_guard<std::mutex> lock(gStackLock);
    if (gComponentCount == 0) {
        gStackOwner = std::make_unique<TMtStack>();
        // The pointer is published only after the stack is fully built.
        gStack.store(gStackOwner.get(), std::memory_order_release);
    }
    ++gComponentCount;
}

void MtStackRemoveComponent()
{
    std::lock_guard<std::mutex> lock(gStackLock);
    if (--gComponentCount == 0) {
        // The pointer is cleared before the stack is destroyed, so later GStack calls return null.
        gStack.store(nullptr, std::memory_order_release);
        gStackOwner.reset();
    }
}

// --- TMtStack ---------------------------------------------------------------

// POSIX sockets need no start-up of their own: the stack is ready once made.
TMtStack::TMtStack() = default;
TMtStack::~TMtStack() = default;

int TMtStack::Accept(int socket, std::string &ip, int &port)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // SOCK_CLOEXEC keeps the accepted descriptor from being inherited by programs run with exec.
    const int result = ::accept4(socket, reinterpret_cast<sockaddr *>(&address), &length, SOCK_CLOEXEC);
    if (result != -1)
        ReadAddress(*this, address, ip, port);
    return result;
}

int TMtStack::Bind(int socket, const std::string &ip, int port)
{
    // The port is checked before the 16-bit cast, which would otherwise wrap; for example, 65536
    // would become port 0.
    if (port < 0 || port > 65535) {
        errno = EINVAL;
        return -1;
    }
    const sockaddr_in address = MakeAddress(*this, ip, port);
    return ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
}

int TMtStack::CloseSocket(int socket)
{
    return ::close(socket);
}

int TMtStack::Connect(int socket, const std::string &ip, int port)
{
    if (port < 0 || port > 65535) {
        errno = EINVAL;
        return -1;
    }
    const sockaddr_in address = MakeAddress(*this, ip, port);
    return ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address);
}

std::string TMtStack::HostByName(const std::string &host)
{
    // A NUL byte would cut the name short and look up another one.
    if (host.find('\0') != std::string::npos)
        ThrowSocketError(HostNotFound);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    // Only IPv4 stream addresses are asked for, and the first entry of the list is the answer.
    const int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (result != 0 || list == nullptr) {
        // Every failed lookup reports the table's "host not found"; a failure
        // of the system call itself keeps its own error.
        const int code = result == EAI_SYSTEM && errno != 0 ? ErrnoToCode(errno) : HostNotFound;
        if (list != nullptr)
            ::freeaddrinfo(list);
        ThrowSocketError(code);
    }
    // The list is freed when the function returns, and also when AddressToText throws.
    std::unique_ptr<addrinfo, void (*)(addrinfo *)> owner(list, ::freeaddrinfo);
    return AddressToText(reinterpret_cast<const sockaddr_in *>(list->ai_addr)->sin_addr);
}

std::string TMtStack::LocalHostName()
{
    // The buffer is zeroed and one byte less is passed, so the last byte stays NUL even if the
    // name is cut off.
    char name[250] = {};
    CheckSocketResult(::gethostname(name, sizeof name - 1));
    return std::string(name);
}

int TMtStack::ServByName(const std::string &name)
{
    int port = 0;
    // Numeric text comes first, so "25" gives 25 without a lookup; a number outside 0 to 65535
    // falls through to the services lookup.
    if (MtTextToInt(name, port) && port >= 0 && port <= 65535)
        return port;
    servent entry{};
    servent *found = nullptr;
    char buffer[1024];
    if (::getservbyname_r(name.c_str(), "tcp", &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
        throw EMtInvalidServiceName(name);
    // s_port is in network byte order.
    return ntohs(static_cast<uint16_t>(found->s_port));
}

int TMtStack::Listen(int socket, int backlog)
{
    return ::listen(socket, backlog);
}

int TMtStack::Recv(int socket, void *buffer, int size, int flags)
{
    return static_cast<int>(::recv(socket, buffer, static_cast<size_t>(size), flags));
}

int TMtStack::Send(int socket, const void *buffer, int size, int flags)
{
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE (code 10058) instead of raising
    // SIGPIPE.
    return static_cast<int>(::send(socket, buffer, static_cast<size_t>(size), flags | MSG_NOSIGNAL));
}

int TMtStack::WaitForSocket(int socket, int timeoutMs, bool forWrite)
{
    // poll() rather than select(): a descriptor number above FD_SETSIZE
    // must not overrun a descriptor set. A signal does not end the wait early.
    using Clock = std::chrono::steady_clock;
    const bool limited = timeoutMs != MtTimeoutInfinite;
    // A negative limit becomes 0, one immediate poll; MtTimeoutInfinite waits with -1.
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? std::max(timeoutMs, 0) : 0);
    for (;;) {
        int wait = -1;
        if (limited) {
            // The remaining time is rounded up, so 0.4 ms left waits 1 ms instead of 0. After
            // EINTR only the time left is waited, so the total stays within the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd entry{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        const int result = ::poll(&entry, 1, wait);
        if (result == -1 && errno == EINTR)
            continue;
        // POLLNVAL means the descriptor is not open; it is reported as an EBADF failure instead of
        // as readiness.
        if (result == 1 && (entry.revents & POLLNVAL)) {
            errno = EBADF;
            return -1;
        }
        // Returns 0 when the time runs out, 1 when ready (also on error or hang-up events), and -1
        // with errno on failure.
        return result;
    }
}

int TMtStack::SetSockOpt(int socket, int level, int option, int value)
{
    return ::setsockopt(socket, level, option, &value, sizeof value);
}

int TMtStack::GetSockOpt(int socket, int level, int option, int &value)
{
    socklen_t length = sizeof value;
    return ::getsockopt(socket, level, option, &value, &length);
}

int TMtStack::Shutdown(int socket, int how)
{
    return ::shutdown(socket, how);
}

std::string TMtStack::SocketErrorText(int code) const
{
    for (const auto &entry : kErrorTable)
        if (entry.code == code)
            return entry.text;
    return std::string();
}

int TMtStack::WSGetLastError() const
{
    // Converts the calling thread's current errno into the table's code.
    return ErrnoToCode(errno);
}

int TMtStack::GetPeerName(int socket, std::string &ip, int &port)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int result = ::getpeername(socket, reinterpret_cast<sockaddr *>(&address), &length);
    if (result != -1)
        ReadAddress(*this, address, ip, port);
    return result;
}

int TMtStack::GetSockName(int socket, std::string &ip, int &port)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int result = ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length);
    if (result != -1)
        ReadAddress(*this, address, ip, port);
    return result;
}

std::string TMtStack::AddressToText(const in_addr &address) const
{
    const uint32_t value = ntohl(address.s_addr);
    return FormatText("%u.%u.%u.%u", value >> 24, (value >> 16) & 255, (value >> 8) & 255, value & 255);
}

in_addr TMtStack::TextToAddress(const std::string &text) const
{
    // The same reading of the four pieces as IsDottedQuad, so that every
    // dotted quad converts (also one with leading zeros, which are decimal).
    if (!IsDottedQuad(text))
        ThrowSocketError(10022);
    uint32_t value = 0;
    size_t start = 0;
    for (int piece = 0; piece < 4; ++piece) {
        const size_t dot = piece < 3 ? text.find('.', start) : std::string::npos;
        int number = 0;
        // The result is not checked because IsDottedQuad has already accepted every piece; "010"
        // reads as decimal 10.
        MtTextToInt(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start), number);
        value = (value << 8) | static_cast<uint32_t>(number);
        start = dot + 1;
    }
    in_addr address{};
    address.s_addr = htonl(value);
    return address;
}

int TMtStack::NewSocket(int type, int protocol)
{
    // SOCK_CLOEXEC is added to every socket type asked for.
    const int socket = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    // A failure throws instead of returning -1, so callers never store an invalid descriptor.
    if (socket == -1)
        throw EMtInvalidSocket();
    return socket;
}

std::string TMtStack::ResolveHostAddress(const std::string &host)
{
    // "localhost" is matched in any letter case and answered without a lookup.
    if (SameNameAscii(host, "LOCALHOST"))
        return "127.0.0.1";
    if (IsDottedQuad(host))
        return host;
    return HostByName(host);
}

bool TMtStack::IsDottedQuad(const std::string &text)
{
    size_t start = 0;
    for (int piece = 0; piece < 4; ++piece) {
        size_t end = text.size();
        if (piece < 3) {
            end = text.find('.', start);
            if (end == std::string::npos)
                return false;
        }
        int value = 0;
        if (!MtTextToInt(text.substr(start, end - start), value) || value < 0 || value > 255)
            return false;
        start = end + 1;
    }
    return true;
}

// Each thread keeps its own last error.
thread_local int TMtStack::t_lastSocketError = 0;

bool TMtStack::CheckSocketResult(int result, std::initializer_list<int> ignoredCodes)
{
    // Only -1 counts as failure; any other result returns false.
    if (result != -1)
        return false;
    t_lastSocketError = WSGetLastError();
    // An ignored code is still recorded in t_lastSocketError, and true tells the caller it
    // happened.
    for (const int code : ignoredCodes)
        if (code == t_lastSocketError)
            return true;
    ThrowSocketError(t_lastSocketError);
}

void TMtStack::ThrowSocketError(int code) const
{
    // For example, code 10061 gives "Socket Error # 10061" and "Connection refused." on the next
    // line.
    throw EMtSocketError(code, FormatText("Socket Error # %d\r\n%s", code, SocketErrorText(code).c_str()));
}

int TMtStack::ErrnoToCode(int error)
{
    for (const auto &entry : kErrnoTable)
        if (entry.error == error)
            return entry.code;
    // An errno not in the table is returned unchanged, and SocketErrorText then finds no text for
    // it.
    return error;
}
