// The socket stack: the one place where the networking code calls the
// system's sockets functions (IPv4 only, addresses as dotted text), name
// resolution, and socket errors reported as exceptions with the error codes
// and texts of the system's table.
//
// One stack object is shared by the whole process while networking
// components exist: the first TMtComponent creates it, the last one frees it,
// both under the stack lock (GStack()).
#pragma once

#include <initializer_list>
#include <string>

struct in_addr;

class TMtStack
{
public:
    TMtStack();
    virtual ~TMtStack();
    TMtStack(const TMtStack &) = delete;
    TMtStack &operator=(const TMtStack &) = delete;

    // The last code read by CheckSocketResult on the calling thread: sessions
    // on several threads share the stack, each with its own errors.
    int LastSocketError() const { return t_lastSocketError; }

    // --- Wrappers. Each returns the system call's result (-1 on failure, the
    // error then read with WSGetLastError) unless said otherwise. Ports are in
    // host order. ---
    virtual int Accept(int socket, std::string &ip, int &port);
    virtual int Bind(int socket, const std::string &ip, int port);
    virtual int CloseSocket(int socket);
    virtual int Connect(int socket, const std::string &ip, int port);
    // The first IPv4 address of a name lookup as dotted text; a failed lookup
    // raises EMtSocketError (11001 "Host not found." for an unknown name).
    virtual std::string HostByName(const std::string &host);
    // The name that the system reports for this machine.
    virtual std::string LocalHostName();
    // The TCP port of a service name or of a port number in text; any other
    // text raises EMtInvalidServiceName.
    virtual int ServByName(const std::string &name);
    virtual int Listen(int socket, int backlog);
    virtual int Recv(int socket, void *buffer, int size, int flags);
    // Never raises SIGPIPE.
    virtual int Send(int socket, const void *buffer, int size, int flags);
    // Waits until the socket is readable (or writable) or the time passes:
    // 1 when ready, 0 on time-out, -1 on failure. MtTimeoutInfinite: no limit.
    virtual int WaitForSocket(int socket, int timeoutMs, bool forWrite = false);
    virtual int SetSockOpt(int socket, int level, int option, int value);
    virtual int GetSockOpt(int socket, int level, int option, int &value);
    virtual int Shutdown(int socket, int how);
    // The text of a code of the error table; empty for any other code.
    virtual std::string SocketErrorText(int code) const;
    // The current error as a code of the error table.
    virtual int WSGetLastError() const;
    virtual int GetPeerName(int socket, std::string &ip, int &port);
    virtual int GetSockName(int socket, std::string &ip, int &port);
    virtual std::string AddressToText(const in_addr &address) const;
    // Dotted text to address; text that is not a dotted quad raises
    // EMtSocketError 10022.
    virtual in_addr TextToAddress(const std::string &text) const;

    // A new IPv4 socket, close-on-exec; failure raises EMtInvalidSocket.
    int NewSocket(int type, int protocol);
    // "localhost" in any case gives 127.0.0.1 and a dotted quad itself, both
    // without a lookup; any other name is looked up.
    std::string ResolveHostAddress(const std::string &host);
    static bool IsDottedQuad(const std::string &text);
    // A result other than -1 gives false. Otherwise the current error is read
    // into LastSocketError; a code among ignoredCodes gives true, any other
    // raises EMtSocketError.
    bool CheckSocketResult(int result, std::initializer_list<int> ignoredCodes = {});
    [[noreturn]] void ThrowSocketError(int code) const;

    // The code of the error table for a system error number (the number
    // itself when the table has no counterpart).
    static int ErrnoToCode(int error);

private:
    static thread_local int t_lastSocketError;
};

// The shared stack; none while no networking component exists.
TMtStack *GStack();
// The number of living networking components.
int MtComponentCount();

// Used by TMtComponent only.
void MtStackAddComponent();
void MtStackRemoveComponent();
