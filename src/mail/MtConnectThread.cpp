/*
 * Runs the completion of an already begun connect on its own thread so the caller can wait with a
 * limit. Execute records any error as text, then sets m_done under m_lock and notifies; WaitFor's
 * predicate checks m_done. Terminate writes to the eventfd handed to CompleteConnect and joins the
 * thread. The destructor calls Terminate first, so the descriptor is closed only after the thread
 * has been joined.
 */
#include "MtConnectThread.h"

#include "MtException.h"
#include "MtGlobal.h"
#include "MtSocketHandle.h"
#include "MtStack.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

TMtConnectThread::TMtConnectThread(TMtSocketHandle &targetEndpoint) : m_target(targetEndpoint)
{
    m_wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeDescriptor == -1)
        GStack()->CheckSocketResult(-1);
}

TMtConnectThread::~TMtConnectThread()
{
    Terminate();
    if (m_wakeDescriptor != -1)
        ::close(m_wakeDescriptor);
}

void TMtConnectThread::Start()
{
    try {
        m_thread = std::thread(&TMtConnectThread::Execute, this);
    } catch (const std::system_error &error) {
        GStack()->ThrowSocketError(TMtStack::ErrnoToCode(error.code().value()));
    }
}

void TMtConnectThread::Execute()
{
    try {
        TMtStack &stack = *GStack();
        // A socket closed under the connect is the caller's time-out, not an
        // error of the connect.
        stack.CheckSocketResult(m_target.CompleteConnect(m_wakeDescriptor), {10009, 10038});
    } catch (const Exception &error) {
        m_connectErrorText = error.Message();
    } catch (const std::exception &error) {
        m_connectErrorText = error.what();
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Setting m_done under the lock keeps WaitFor from missing the notification between its
        // check and its wait. Terminated also turns true after a normal end.
        m_done = true;
        m_terminated.store(true, std::memory_order_release);
    }
    m_ended.notify_all();
}

bool TMtConnectThread::WaitFor(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (timeoutMs == MtTimeoutInfinite) {
        m_ended.wait(lock, [this] { return m_done; });
        return true;
    }
    return m_ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done; });
}

void TMtConnectThread::Terminate()
{
    m_terminated.store(true, std::memory_order_release);
    // Not started, or already joined: there is nothing to wake.
    if (!m_thread.joinable())
        return;
    const uint64_t one = 1;
    // A full counter (it never is) still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeDescriptor, &one, sizeof one);
    m_thread.join();
}
