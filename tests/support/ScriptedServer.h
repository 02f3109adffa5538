// Test servers on 127.0.0.1. A ScriptedServer listens on a free loopback
// port and plays a script on each connection it accepts: bytes to send, lines
// to expect, waits, a graceful close or a reset. Every wait is bounded, and
// the destructor ends the thread at once. A server given a TLS identity can
// switch a connection to TLS (the server's side of the handshake, OpenSSL)
// and play the rest of the script over it.
#pragma once

#include "TestCertificates.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;

namespace scripted {

// An open file descriptor, closed when the object goes. The servers below
// hold their sockets in these, so that a constructor that throws part way
// closes whatever it had opened.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor() { Close(); }
    Descriptor(Descriptor &&other) noexcept : m_descriptor(other.m_descriptor) { other.m_descriptor = -1; }
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int Get() const { return m_descriptor; }
    bool IsOpen() const { return m_descriptor != -1; }
    void Close();

private:
    int m_descriptor = -1;
};

struct Step {
    enum Kind { Send, Expect, SkipTo, Wait, WaitForClose, Close, Reset, TLS } kind;
    std::string data;
    int ms = 0;
};

// Sends the bytes as they are.
Step Send(std::string bytes);
// Reads one line ending in CR LF and compares it (without CR LF) with line.
Step Expect(std::string line);
// Reads lines ending in CR LF until one equals line (the end of a mail's
// text, say, whose lines the test does not compare).
Step SkipTo(std::string line);
// Sleeps, reading nothing.
Step Wait(int ms);
// Reads and keeps everything until the client closes or ms pass.
Step WaitForClose(int ms);
// Closes gracefully (FIN).
Step Close();
// Closes with a reset (RST).
Step Reset();
// The server's side of a TLS handshake with the server's identity; the
// steps after it go over TLS. A handshake that fails ends the connection's
// script without counting as a failure (the client's error tells).
Step TLS();

// The dialogue line of the TLS step.
inline constexpr const char *kTlsLine = "-- TLS --";

// A script written as the dialogue reads: "S: text" sends the text and CR LF,
// "C: text" expects the client's line, kTlsLine switches to TLS.
std::vector<Step> Dialogue(const std::vector<std::string> &lines);
// One script, or one dialogue, after the other.
template <class T>
std::vector<T> operator+(std::vector<T> first, const std::vector<T> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
// The client's side of a dialogue: its "C: " lines, each with CR LF.
std::string ClientText(const std::vector<std::string> &lines);

class ScriptedServer
{
public:
    // Plays the script on each of the next `connections` connections.
    explicit ScriptedServer(std::vector<Step> script, int connections = 1);
    // The same with TLS steps answered with this identity.
    ScriptedServer(std::vector<Step> script, const TlsIdentity &identity, int connections = 1);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    int Port() const { return m_port; }
    // Waits up to ms for the script to end; returns what went wrong, empty
    // when every expected line came and every connection was played.
    std::string Finish(int ms = 5000);
    // Every byte received so far, over all connections; after a handshake,
    // the bytes as the client wrote them, decrypted.
    std::string Received();
    // Every byte that came over the network so far, as it came: the same as
    // Received() until a handshake, the TLS records after it.
    std::string Wire();
    // Adds bytes read from the network by the TLS layer to Wire().
    void TapWire(const char *bytes, size_t count);

private:
    struct FreeContext
    {
        void operator()(ssl_ctx_st *context) const;
    };
    struct FreeSSL
    {
        void operator()(ssl_st *ssl) const;
    };

    // Listens and starts the thread that plays the script.
    void Start();
    void Run();
    bool WaitFor(int descriptor, short events, int ms);
    void Fail(const std::string &what);
    void Play(int client);
    bool StartTLS(int client, const std::string &pending, std::unique_ptr<ssl_st, FreeSSL> &ssl);

    std::vector<Step> m_script;
    std::unique_ptr<ssl_ctx_st, FreeContext> m_tls;
    int m_connections;
    Descriptor m_listener;
    Descriptor m_stop; // eventfd: readable once the server is to end
    int m_port = 0;
    std::mutex m_lock;
    std::string m_received;
    std::string m_wire;
    std::string m_failures;
    bool m_done = false;
    std::thread m_thread;
};

// A loopback port where nothing listens: connects to it are refused.
int UnusedPort();

// A loopback port held by a bound socket that does not listen: connects to it
// are refused for as long as the object lives. Unlike a port that is merely
// free, no other socket can take it meanwhile: neither a listener elsewhere
// nor the connecting socket itself, whose local port the system could
// otherwise choose equal to the target, so that it connects to itself.
class RefusedPort
{
public:
    RefusedPort();
    RefusedPort(const RefusedPort &) = delete;
    RefusedPort &operator=(const RefusedPort &) = delete;
    int Port() const { return m_port; }

private:
    Descriptor m_socket;
    int m_port = 0;
};

// A listener with backlog 0 whose queue is already full (one connection that
// is never accepted): further SYNs are dropped, so a connect to it does not
// finish until the client gives up.
class FullListener
{
public:
    FullListener();
    FullListener(const FullListener &) = delete;
    FullListener &operator=(const FullListener &) = delete;
    int Port() const { return m_port; }
    // Accepts the connection that fills the queue: a connect that waits
    // finishes when the client sends its SYN again.
    void MakeRoom();
    // Stops listening: a connect that waits is refused when the client sends
    // its SYN again.
    void StopListening();

private:
    Descriptor m_listener;
    Descriptor m_filler;
    Descriptor m_accepted;
    int m_port = 0;
};

// The number of open descriptors and of threads of this process.
int OpenDescriptorCount();
int ThreadCount();

} // namespace scripted
