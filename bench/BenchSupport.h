// Support of the transport benchmarks: a loopback server thread, and a main
// that runs the benchmarks and prints each subject's time as a ratio to its
// peer measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

// Listens on a free 127.0.0.1 port and serves each accepted connection with
// the handler on its own thread, one connection at a time.
class LoopbackServer
{
public:
    explicit LoopbackServer(std::function<void(int client, int stop)> serve) : m_serve(std::move(serve))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == -1 ||
            ::listen(m_listener, SOMAXCONN) == -1 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) == -1)
            throw std::runtime_error("cannot listen on loopback");
        m_port = ntohs(address.sin_port);
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { Run(); });
    }
    ~LoopbackServer()
    {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_stop, &one, sizeof one);
        m_thread.join();
        ::close(m_listener);
        ::close(m_stop);
    }
    int Port() const { return m_port; }

    // Waits for the descriptor or the stop; true when the descriptor is ready.
    static bool Ready(int fd, int stop)
    {
        pollfd entries[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        return ::poll(entries, 2, -1) > 0 && entries[1].revents == 0;
    }

private:
    void Run()
    {
        while (Ready(m_listener, m_stop)) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client == -1)
                continue;
            m_serve(client, m_stop);
            ::close(client);
        }
    }

    std::function<void(int, int)> m_serve;
    int m_listener = -1;
    int m_stop = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Reads the client's lines (without CR LF) and hands each to onLine, which
// returns false to end the connection; ends also when the client closes.
template <class OnLine>
void ServeLines(int client, int stop, OnLine onLine)
{
    std::string pending;
    char buffer[65536];
    while (LoopbackServer::Ready(client, stop)) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        pending.append(buffer, static_cast<size_t>(n));
        size_t start = 0;
        size_t end;
        while ((end = pending.find("\r\n", start)) != std::string::npos) {
            const std::string_view line(pending.data() + start, end - start);
            start = end + 2;
            if (!onLine(line))
                return;
        }
        pending.erase(0, start);
    }
}

// Sends a reply text; false when the client is gone.
inline bool Reply(int client, const char *text)
{
    return ::send(client, text, std::char_traits<char>::length(text), MSG_NOSIGNAL) > 0;
}

// A plain blocking connect to 127.0.0.1:port; -1 on failure.
inline int PlainConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == -1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A fast SMTP sink: every command answered at once, the data taken until the
// end-of-data line; the connection ends at QUIT or when the client closes.
inline void SmtpSink(int client, int stop)
{
    if (!Reply(client, "220 sink ESMTP\r\n"))
        return;
    bool inData = false;
    ServeLines(client, stop, [&](std::string_view line) {
        if (inData) {
            if (line != ".")
                return true;
            inData = false;
            return Reply(client, "250 2.0.0 queued\r\n");
        }
        const std::string_view verb = line.substr(0, 4);
        if (verb == "EHLO" || verb == "ehlo")
            return Reply(client, "250-sink\r\n250-8BITMIME\r\n250 SIZE 10240000\r\n");
        if (verb == "DATA" || verb == "data") {
            inData = true;
            return Reply(client, "354 go ahead\r\n");
        }
        if (verb == "QUIT" || verb == "quit") {
            Reply(client, "221 bye\r\n");
            return false;
        }
        return Reply(client, "250 ok\r\n");
    });
}

// Listens on a free 127.0.0.1 port and serves every accepted connection on a
// thread of its own, so that several clients are served at once.
class ConcurrentServer
{
public:
    explicit ConcurrentServer(std::function<void(int client, int stop)> serve)
        : m_server(std::make_unique<LoopbackServer>([this, serve = std::move(serve)](int client, int stop) {
              // The accepting thread closes its descriptor; the connection's
              // own thread works on a copy.
              const int own = ::dup(client);
              const int one = 1;
              ::setsockopt(own, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
              std::lock_guard<std::mutex> guard(m_lock);
              m_threads.emplace_back([own, stop, serve] {
                  serve(own, stop);
                  ::close(own);
              });
          }))
    {
    }
    ~ConcurrentServer()
    {
        m_server.reset();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    int Port() const { return m_server->Port(); }

private:
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
    // Made last and gone first: its thread hands out the connections.
    std::unique_ptr<LoopbackServer> m_server;
};

// An SMTP sink as far away as `delayMs`: each line is answered that long
// after the bytes that hold it arrived (lines that arrive together are
// answered together), the data taken until the end-of-data line. With
// `pipelining` it announces PIPELINING. Each mail's Subject line is counted.
class DistantSmtpSink
{
public:
    DistantSmtpSink(int delayMs, bool pipelining) : m_delay(delayMs), m_pipelining(pipelining) {}

    void Serve(int client, int stop)
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point arrived = Clock::now();
        const auto answer = [&](const char *text) {
            std::this_thread::sleep_until(arrived + std::chrono::milliseconds(m_delay));
            return Reply(client, text);
        };
        if (!answer("220 sink ESMTP\r\n"))
            return;
        bool inData = false;
        std::string subject;
        std::string pending;
        char buffer[65536];
        while (LoopbackServer::Ready(client, stop)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            arrived = Clock::now();
            pending.append(buffer, static_cast<size_t>(n));
            size_t start = 0;
            size_t end;
            while ((end = pending.find("\r\n", start)) != std::string::npos) {
                const std::string_view line(pending.data() + start, end - start);
                start = end + 2;
                if (inData) {
                    if (line.substr(0, 9) == "Subject: ")
                        subject = line.substr(9);
                    if (line != ".")
                        continue;
                    inData = false;
                    {
                        std::lock_guard<std::mutex> guard(m_lock);
                        ++m_subjects[subject];
                    }
                    if (!answer("250 2.0.0 queued\r\n"))
                        return;
                    continue;
                }
                std::string verb(line.substr(0, 4));
                for (char &c : verb)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                bool ok;
                if (verb == "EHLO")
                    ok = answer(m_pipelining ? "250-sink\r\n250-PIPELINING\r\n250 8BITMIME\r\n"
                                             : "250-sink\r\n250 8BITMIME\r\n");
                else if (verb == "DATA")
                    ok = answer("354 go ahead\r\n"), inData = true;
                else if (verb == "QUIT")
                    return void(answer("221 bye\r\n"));
                else
                    ok = answer("250 ok\r\n");
                if (!ok)
                    return;
            }
            pending.erase(0, start);
        }
    }

    // How often each subject arrived.
    std::map<std::string, int> Subjects() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_subjects;
    }

private:
    const int m_delay;
    const bool m_pipelining;
    mutable std::mutex m_lock;
    std::map<std::string, int> m_subjects;
};

// Reads one SMTP reply: its lines until one with a blank after the code.
inline bool ReadSmtpReply(int fd, std::string &pending)
{
    char buffer[4096];
    for (;;) {
        size_t start = 0;
        size_t end;
        while ((end = pending.find("\r\n", start)) != std::string::npos) {
            const bool last = end - start >= 4 && pending[start + 3] == ' ';
            start = end + 2;
            if (last) {
                pending.erase(0, start);
                return true;
            }
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(n));
    }
}

// The plain C peer of the mail benchmarks: one SMTP session with blocking
// socket calls, the same dialogue as the mail sender's (EHLO, RSET, MAIL,
// RCPT for each recipient, DATA), the message text held back until ".",
// and QUIT written without waiting for its answer.
inline bool PlainSmtpSession(int port, const std::string &text, const std::vector<std::string> &recipients)
{
    const int fd = PlainConnect(port);
    if (fd == -1)
        return false;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string pending;
    auto command = [&](const std::string &line) {
        return ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) > 0 && ReadSmtpReply(fd, pending);
    };
    bool ok = ReadSmtpReply(fd, pending) && command("EHLO bench\r\n") && command("RSET\r\n") &&
              command("MAIL FROM:<pellax@example.com>\r\n");
    for (const std::string &to : recipients)
        ok = ok && command("RCPT TO:<" + to + ">\r\n");
    ok = ok && command("DATA\r\n") && ::send(fd, text.data(), text.size(), MSG_MORE | MSG_NOSIGNAL) > 0 &&
         command(".\r\n");
    ::send(fd, "QUIT\r\n", 6, MSG_NOSIGNAL);
    ::close(fd);
    return ok;
}

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs a Python script with Debian's interpreter (so that its timing, not its
// start, is what counts, the script measures itself) and reads the one
// number it prints; 0 when it fails.
inline double PythonNumber(const std::string &script, const std::vector<std::string> &args)
{
    std::string command = "/usr/bin/python3 -c \"$DVK_BENCH_SCRIPT\"";
    for (const std::string &arg : args)
        command += " '" + arg + "'";
    ::setenv("DVK_BENCH_SCRIPT", script.c_str(), 1);
    FILE *pipe = ::popen(command.c_str(), "r");
    double number = 0;
    if (pipe == nullptr || std::fscanf(pipe, "%lf", &number) != 1)
        number = 0;
    if (pipe != nullptr)
        ::pclose(pipe);
    return number;
}

class CapturingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // One run, or the median of repeated runs.
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration)
                m_seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
            else if (run.aggregate_name == "median")
                m_seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Seconds(const std::string &name) const
    {
        const auto found = m_seconds.find(name);
        return found == m_seconds.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> m_seconds;
};

// Runs the benchmarks, then prints "subject / peer" for each pair.
inline int RunAndCompare(int argc, char **argv, const std::vector<std::pair<std::string, std::string>> &pairs)
{
    benchmark::Initialize(&argc, argv);
    CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios of real time per iteration, measured in this run:\n");
    for (const auto &[subject, peer] : pairs) {
        const double a = reporter.Seconds(subject);
        const double b = reporter.Seconds(peer);
        if (a > 0 && b > 0)
            std::printf("  %-28s / %-28s = %8.2f   (%.1f us / %.1f us)\n", subject.c_str(), peer.c_str(), a / b,
                        a * 1e6, b * 1e6);
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
