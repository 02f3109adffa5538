#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace scripted {

namespace {

constexpr int kBound = 5000; // the longest any single wait of a server lasts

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
    do
        result = ::poll(&entry, 1, ms);
    while (result == -1 && errno == EINTR);
    return result == 1;
}

int CountEntries(const char *directory)
{
    int count = 0;
    if (DIR *dir = ::opendir(directory)) {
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
    m_descriptor = -1;
}

Step Send(std::string bytes) { return {Step::Send, std::move(bytes), 0}; }
Step Expect(std::string line) { return {Step::Expect, std::move(line), 0}; }
Step SkipTo(std::string line) { return {Step::SkipTo, std::move(line), 0}; }
Step Wait(int ms) { return {Step::Wait, {}, ms}; }
Step WaitForClose(int ms) { return {Step::WaitForClose, {}, ms}; }
Step Close() { return {Step::Close, {}, 0}; }
Step Reset() { return {Step::Reset, {}, 0}; }

std::vector<Step> Dialogue(const std::vector<std::string> &lines)
{
    std::vector<Step> script;
    for (const std::string &line : lines) {
        if (line.rfind("S: ", 0) == 0)
            script.push_back(Send(line.substr(3) + "\r\n"));
        else if (line.rfind("C: ", 0) == 0)
            script.push_back(Expect(line.substr(3)));
        else
            throw std::invalid_argument("a dialogue line starts with \"S: \" or \"C: \": " + line);
    }
    return script;
}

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
    // A long queue: a client may open many connections before the thread
    // gets to accept them.
    m_listener = ListenOnLoopback(SOMAXCONN, m_port);
    m_stop = Descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_stop.IsOpen())
        throw std::runtime_error("could not make the stop event");
    m_thread = std::thread(&ScriptedServer::Run, this);
}

ScriptedServer::~ScriptedServer()
{
    const uint64_t one = 1;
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
    return result > 0 && entries[1].revents == 0 && entries[0].revents != 0;
}

void ScriptedServer::Run()
{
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
    m_done = true;
}

void ScriptedServer::Play(int client)
{
    std::string pending; // received bytes not yet matched by an Expect
    auto receive = [&](int ms) {
        if (!WaitFor(client, POLLIN, ms))
            return -1;
        char buffer[65536];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n > 0) {
            pending.append(buffer, static_cast<size_t>(n));
            std::lock_guard<std::mutex> lock(m_lock);
            m_received.append(buffer, static_cast<size_t>(n));
        }
        return static_cast<int>(n);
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
                const ssize_t n = ::send(client, step.data.data() + sent, step.data.size() - sent, MSG_NOSIGNAL);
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
                if (left <= 0 || receive(static_cast<int>(left)) <= 0)
                    break;
            }
            break;
        }
        case Step::Close:
            ::shutdown(client, SHUT_WR);
            // Let the client see the close before the socket goes, so that no
            // unread input turns the close into a reset.
            receive(kBound);
            open = false;
            break;
        case Step::Reset: {
            linger hard{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            open = false;
            break;
        }
        }
    }
}

int UnusedPort()
{
    int port = 0;
    ListenOnLoopback(1, port); // closed again at once
    return port;
}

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
    if (!m_accepted.IsOpen() && m_listener.IsOpen() && WaitReadable(m_listener.Get(), kBound))
        m_accepted = Descriptor(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
}

void FullListener::StopListening()
{
    m_listener.Close();
}

int OpenDescriptorCount()
{
    return CountEntries("/proc/self/fd") - 1; // without the directory's own
}

int ThreadCount()
{
    return CountEntries("/proc/self/task");
}

} // namespace scripted
