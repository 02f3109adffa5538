// The helper thread of a connect with a time limit: it waits for the end of
// a connect that its endpoint has begun (TMtSocketHandle::BeginConnect). The
// caller starts it,
// waits for its end up to the limit, and at the limit wakes it (its connect
// then ends at once) and joins it. It touches only the socket and addresses
// of its endpoint and its own error text.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TMtSocketHandle;

class TMtConnectThread
{
public:
    explicit TMtConnectThread(TMtSocketHandle &targetEndpoint);
    // Wakes and joins a thread still running.
    ~TMtConnectThread();
    TMtConnectThread(const TMtConnectThread &) = delete;
    TMtConnectThread &operator=(const TMtConnectThread &) = delete;

    void Start();
    // Waits until the connect has ended or timeoutMs have passed
    // (MtTimeoutInfinite: no limit). True when it has ended.
    bool WaitFor(int timeoutMs);
    // Marks the thread terminated, wakes its connect and joins it.
    void Terminate();

    bool Terminated() const { return m_terminated.load(std::memory_order_acquire); }
    // Empty when the connect raised nothing; read after the end only.
    const std::string &ConnectErrorText() const { return m_connectErrorText; }

private:
    void Execute();

    TMtSocketHandle &m_target;
    std::string m_connectErrorText;
    std::atomic<bool> m_terminated{false};
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_done = false;
    int m_wakeDescriptor = -1;
    std::thread m_thread;
};
