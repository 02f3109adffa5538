/*
 * Runs a loopback TCP server on a thread of its own. That thread plays a script of steps against
 * each accepted connection in turn: sending bytes, expecting or skipping to client lines, waiting,
 * closing, resetting or switching to TLS. The test thread reads the results through Finish,
 * Received and Wire, which share m_failures, m_received, m_wire and m_done with the server thread
 * under m_lock. An eventfd written by the destructor wakes every wait, so the thread ends
 * promptly. Helpers give a port with no listener, a port that is bound but not listening, a
 * listener with a full queue, and counts of open descriptors and threads.
 */
#include "ScriptedServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace scripted {

namespace {

// Each poll and each TLS socket time-out uses this value, so a silent client fails a step after at
// most 5 s instead of hanging the test.
constexpr int kBound = 5000; // the longest any single wait of a server lasts

// Binding port 0 lets the kernel choose a port; getsockname then reads the chosen port back into
// `port`.
Descriptor ListenOnLoopback(int backlog, int &port)
{
    Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.IsOpen())
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener.Get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == -1 ||
        ::listen(listener.Get(), backlog) == -1 ||
        ::getsockname(listener.Get(), reinterpret_cast<sockaddr *>(&address), &length) == -1)
        throw std::runtime_error("listen on loopback failed");
    port = ntohs(address.sin_port);
    return listener;
}

bool WaitReadable(int descriptor, int ms)
{
    pollfd entry{descriptor, POLLIN, 0};
    int result;
    // A poll interrupted by a signal is retried with the full time-out again.
    do
        result = ::poll(&entry, 1, ms);
    while (result == -1 && errno == EINTR);
    return result == 1;
}

// Hands the bytes that a socket BIO read to the server's wire record.
long WireTap(BIO *bio, int operation, const char *bytes, size_t, int, long, int result, size_t *processed)
{
    // Only the return of a successful read is passed on: BIO_CB_READ|BIO_CB_RETURN marks the call
    // made after the read, when `processed` holds the byte count. The callback argument is the
    // server, set in StartTLS.
    if (operation == (BIO_CB_READ | BIO_CB_RETURN) && result > 0 && processed != nullptr)
        static_cast<ScriptedServer *>(static_cast<void *>(BIO_get_callback_arg(bio)))->TapWire(bytes, *processed);
    return result;
}

int CountEntries(const char *directory)
{
    int count = 0;
    if (DIR *dir = ::opendir(directory)) {
        // Names starting with a dot, "." and "..", are not counted.
        while (const dirent *entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(dir);
    }
    return count;
}

} // namespace

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    if (this != &other) {
        Close();
        m_descriptor = other.m_descriptor;
        other.m_descriptor = -1;
    }
    return *this;
}

void Descriptor::Close()
{
    if (m_descriptor != -1)
        ::close(m_descriptor);
    // Reset to -1 so that a second Close does not close a number that may since belong to another
    // file.
    m_descriptor = -1;
}

Step Send(std::string bytes) { return {Step::Send, std::move(bytes), 0}; }
Step Expect(std::string line) { return {Step::Expect, std::move(line), 0}; }
Step SkipTo(std::string line) { return {Step::SkipTo, std::move(line), 0}; }
Step Wait(int ms) { return {Step::Wait, {}, ms}; }
Step WaitForClose(int ms) { return {Step::WaitForClose, {}, ms}; }
Step Close() { return {Step::Close, {}, 0}; }
Step Reset() { return {Step::Reset, {}, 0}; }
Step TLS() { return {Step::TLS, {}, 0}; }

// Turns "S: " lines into sends with CRLF added, "C: " lines into expects without it, and the
// kTlsLine marker into a TLS step; any other line throws. For example, "S: 220 ready" sends "220
// ready\r\n".
std::vector<Step> Dialogue(const std::vector<std::string> &lines)
{
    std::vector<Step> script;
    for (const std::string &line : lines) {
        if (line.rfind("S: ", 0) == 0)
            script.push_back(Send(line.substr(3) + "\r\n"));
        else if (line.rfind("C: ", 0) == 0)
            script.push_back(Expect(line.substr(3)));
        else if (line == kTlsLine)
            script.push_back(TLS());
        else
            throw std::invalid_argument("a dialogue line starts with \"S: \" or \"C: \": " + line);
    }
    return script;
}

// Only the client lines, each ended by CRLF, in the form in which the server collects them in
// m_received.
std::string ClientText(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        if (line.rfind("C: ", 0) == 0)
            text += line.substr(3) + "\r\n";
    return text;
}

ScriptedServer::ScriptedServer(std::vector<Step> script, int connections)
    : m_script(std::move(script)), m_connections(connections)
{
    Start();
}

ScriptedServer::ScriptedServer(std::vector<Step> script, const TlsIdentity &identity, int connections)
    : m_script(std::move(script)), m_connections(connections)
{
    // The chain and key are loaded before the thread starts, so a bad identity throws from the
    // constructor instead of failing the script.
    m_tls.reset(SSL_CTX_new(TLS_server_method()));
    if (!m_tls || SSL_CTX_use_certificate_chain_file(m_tls.get(), identity.chainFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_tls.get(), identity.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("could not load the server's TLS identity " + identity.chainFile);
    Start();
}

void ScriptedServer::Start()
{
    // A long queue: a client may open many connections before the thread
    // gets to accept them.
    m_listener = ListenOnLoopback(SOMAXCONN, m_port);
    // The destructor writes 1 to this eventfd, which leaves it readable for every later poll that
    // lists it.
    m_stop = Descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_stop.IsOpen())
        throw std::runtime_error("could not make the stop event");
    // Started last, because Run reads m_listener, m_stop and m_tls, which must all be ready.
    m_thread = std::thread(&ScriptedServer::Run, this);
}

void ScriptedServer::FreeContext::operator()(ssl_ctx_st *context) const
{
    SSL_CTX_free(context);
}

void ScriptedServer::FreeSSL::operator()(ssl_st *ssl) const
{
    SSL_free(ssl);
}

ScriptedServer::~ScriptedServer()
{
    const uint64_t one = 1;
    // Every wait in the thread also polls m_stop, so the join below returns soon after this write
    // instead of after the script's time-outs.
    [[maybe_unused]] ssize_t written = ::write(m_stop.Get(), &one, sizeof one);
    m_thread.join();
}

std::string ScriptedServer::Finish(int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_done)
                return m_failures;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::lock_guard<std::mutex> lock(m_lock);
            // Returns the failures so far plus a note, so a test sees both what went wrong and
            // that the script stalled.
            return m_failures + "script not finished in time; ";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string ScriptedServer::Received()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
}

std::string ScriptedServer::Wire()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_wire;
}

void ScriptedServer::TapWire(const char *bytes, size_t count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_wire.append(bytes, count);
}

void ScriptedServer::Fail(const std::string &what)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_failures += what + "; ";
}

// True when the descriptor is ready; false on time-out or when the server is
// to end.
bool ScriptedServer::WaitFor(int descriptor, short events, int ms)
{
    pollfd entries[2] = {{descriptor, events, 0}, {m_stop.Get(), POLLIN, 0}};
    int result;
    do
        result = ::poll(entries, 2, ms);
    while (result == -1 && errno == EINTR);
    // Activity on the stop event gives false even if the descriptor is ready too; since the event
    // is never read, every wait after the destructor's write fails at once.
    return result > 0 && entries[1].revents == 0 && entries[0].revents != 0;
}

void ScriptedServer::Run()
{
    // OpenSSL writes with write(): a client that has gone must fail the
    // server's write, not end the test process with SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Blocked in this thread only, so the rest of the test process keeps its own SIGPIPE handling.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // Connections are played one after another; the next one is accepted only when the script for
    // the current one has ended.
    for (int i = 0; i < m_connections; ++i) {
        if (!WaitFor(m_listener.Get(), POLLIN, kBound)) {
            Fail("no connection");
            break;
        }
        const Descriptor client(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.IsOpen()) {
            Fail("accept failed");
            break;
        }
        Play(client.Get());
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Set even after a failure, so Finish returns the failures instead of waiting for its
    // deadline.
    m_done = true;
}

void ScriptedServer::Play(int client)
{
    std::string pending; // received bytes not yet matched by an Expect
    std::unique_ptr<SSL, FreeSSL> ssl; // once the connection is switched to TLS
    auto receive = [&](int ms) {
        // Bytes already decrypted and buffered in the SSL object would not wake poll, so
        // SSL_pending is checked first.
        if (!(ssl && SSL_pending(ssl.get()) > 0) && !WaitFor(client, POLLIN, ms))
            return -1;
        char buffer[65536];
        const ssize_t n = ssl ? SSL_read(ssl.get(), buffer, sizeof buffer) : ::recv(client, buffer, sizeof buffer, 0);
        if (n > 0) {
            pending.append(buffer, static_cast<size_t>(n));
            std::lock_guard<std::mutex> lock(m_lock);
            m_received.append(buffer, static_cast<size_t>(n));
            // Before TLS, the raw bytes go to the wire record here; after TLS, WireTap records the
            // encrypted bytes, and only the plain text goes to m_received.
            if (!ssl)
                m_wire.append(buffer, static_cast<size_t>(n));
        }
        return static_cast<int>(n);
    };
    auto send = [&](const char *bytes, size_t count) {
        // MSG_NOSIGNAL keeps a plain send to a client that has gone from raising SIGPIPE;
        // SSL_write relies on the thread's blocked signal instead.
        return ssl ? SSL_write(ssl.get(), bytes, static_cast<int>(count))
                   : ::send(client, bytes, count, MSG_NOSIGNAL);
    };
    bool open = true;
    for (const Step &step : m_script) {
        if (!open)
            break;
        switch (step.kind) {
        case Step::Send: {
            size_t sent = 0;
            while (sent < step.data.size()) {
                if (!WaitFor(client, POLLOUT, kBound))
                    break;
                const ssize_t n = send(step.data.data() + sent, step.data.size() - sent);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            if (sent < step.data.size())
                Fail("could not send");
            break;
        }
        case Step::Expect:
        case Step::SkipTo: {
            std::string line;
            bool found = false;
            do {
                size_t end;
                // Reads until pending holds a full CRLF line, or until a receive fails, times out
                // or meets the end of the stream.
                while ((end = pending.find("\r\n")) == std::string::npos)
                    if (receive(kBound) <= 0)
                        break;
                if (end == std::string::npos)
                    break;
                line = pending.substr(0, end);
                pending.erase(0, end + 2);
                found = true;
            } while (step.kind == Step::SkipTo && line != step.data);
            if (!found) {
                Fail("expected \"" + step.data + "\", got no line");
                // With no line, the connection is treated as ended and the rest of the script is
                // skipped; a wrong line only records a failure.
                open = false;
            } else if (line != step.data) {
                Fail("expected \"" + step.data + "\", got \"" + line + "\"");
            }
            break;
        }
        case Step::Wait: {
            pollfd entry{m_stop.Get(), POLLIN, 0};
            ::poll(&entry, 1, step.ms);
            break;
        }
        case Step::WaitForClose: {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.ms);
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                // Ends when the deadline passes, or when a receive gives end of stream, an error
                // or nothing within the time left; bytes received meanwhile are kept.
                if (left <= 0 || receive(static_cast<int>(left)) <= 0)
                    break;
            }
            break;
        }
        case Step::Close:
            if (ssl)
                SSL_shutdown(ssl.get());
            ::shutdown(client, SHUT_WR);
            // Let the client see the close before the socket goes, so that no
            // unread input turns the close into a reset.
            receive(kBound);
            open = false;
            break;
        case Step::Reset: {
            // Lingering with a zero time-out makes the socket's close, once Play returns, send a
            // reset instead of an orderly end.
            linger hard{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            open = false;
            break;
        }
        case Step::TLS:
            open = StartTLS(client, pending, ssl);
            break;
        }
    }
    // Clears this thread's OpenSSL error queue so that errors from one connection do not show up
    // in the next.
    ERR_clear_error();
}

// The server's handshake on the blocking socket, each wait within kBound.
// Bytes the client sent in plain text after the last line read are a failure.
bool ScriptedServer::StartTLS(int client, const std::string &pending, std::unique_ptr<SSL, FreeSSL> &ssl)
{
    if (!m_tls) {
        Fail("a TLS step in a server without a TLS identity");
        return false;
    }
    if (!pending.empty()) {
        Fail("plain text before the handshake: \"" + pending + "\"");
        return false;
    }
    // The socket time-outs bound the blocking handshake, and later SSL reads and writes, to 5 s
    // each.
    const timeval bound{kBound / 1000, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    ssl.reset(SSL_new(m_tls.get()));
    // BIO_NOCLOSE leaves the socket to the Descriptor that owns it, so freeing the SSL object does
    // not close it.
    BIO *bio = BIO_new_socket(client, BIO_NOCLOSE);
    BIO_set_callback_ex(bio, WireTap);
    BIO_set_callback_arg(bio, static_cast<char *>(static_cast<void *>(this)));
    SSL_set_bio(ssl.get(), bio, bio);
    if (SSL_accept(ssl.get()) == 1)
        return true;
    // After a failed handshake, ssl is left empty and the false result ends the script.
    ssl.reset();
    return false;
}

int UnusedPort()
{
    int port = 0;
    // The port is free at return, but nothing holds it, so another socket may take it later.
    ListenOnLoopback(1, port); // closed again at once
    return port;
}

// The socket is bound but never listens, and it keeps the port taken for as long as this object
// lives.
RefusedPort::RefusedPort() : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!m_socket.IsOpen() ||
        ::bind(m_socket.Get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == -1 ||
        ::getsockname(m_socket.Get(), reinterpret_cast<sockaddr *>(&address), &length) == -1)
        throw std::runtime_error("could not hold a loopback port");
    m_port = ntohs(address.sin_port);
}

FullListener::FullListener()
{
    // A backlog of 0 plus the filler's connection, which is never accepted, leave the queue full,
    // so further connects are not taken at once.
    m_listener = ListenOnLoopback(0, m_port);
    m_filler = Descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    if (!m_filler.IsOpen() ||
        ::connect(m_filler.Get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == -1)
        throw std::runtime_error("could not fill the listen queue");
}

void FullListener::MakeRoom()
{
    // Accepts at most one waiting connection, once, and keeps it open; later calls do nothing.
    if (!m_accepted.IsOpen() && m_listener.IsOpen() && WaitReadable(m_listener.Get(), kBound))
        m_accepted = Descriptor(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
}

void FullListener::StopListening()
{
    // With the listener closed, further connects to the port are refused.
    m_listener.Close();
}

int OpenDescriptorCount()
{
    // Reading the directory opens one descriptor of its own, which is counted among the entries,
    // hence the minus one.
    return CountEntries("/proc/self/fd") - 1; // without the directory's own
}

int ThreadCount()
{
    return CountEntries("/proc/self/task");
}

} // namespace scripted
