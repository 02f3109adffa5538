/*
 * Wraps one IPv4 stream socket taken from the shared stack, together with its local and remote
 * addresses. A connect either blocks (ConnectHandle) or runs in two halves: BeginConnect makes the
 * socket non-blocking and starts it, CompleteConnect waits on poll, and EndConnect reads the
 * outcome and restores the original flags. Binding uses the given port, or scans the client port
 * range downward for a free port. After each successful bind or connect, the addresses are read
 * back from the system. m_hasHandle guards every release, so a descriptor is closed at most once.
 */
#include "MtSocketHandle.h"

#include "MtException.h"
#include "MtStack.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

TMtSocketHandle::~TMtSocketHandle()
{
    ReleaseHandle();
}

void TMtSocketHandle::Reset()
{
    // The held descriptor is closed before its number is forgotten; otherwise it would leak.
    ReleaseHandle();
    m_socket = -1;
    m_hasHandle = false;
    m_ip.clear();
    m_port = 0;
    m_remoteIP.clear();
    m_remotePort = 0;
}

void TMtSocketHandle::NewHandle()
{
    ReleaseHandle();
    m_socket = GStack()->NewSocket(SOCK_STREAM, 0);
    m_hasHandle = true;
}

void TMtSocketHandle::ReleaseHandle()
{
    if (!m_hasHandle)
        return;
    // The flag is cleared first, so a later call, such as the destructor's after an explicit
    // release, does nothing.
    m_hasHandle = false;
    TMtStack *stack = GStack();
    stack->Shutdown(m_socket, SHUT_WR);
    stack->CloseSocket(m_socket);
    m_socket = -1;
}

int TMtSocketHandle::ConnectHandle(int)
{
    const int result = GStack()->Connect(m_socket, m_remoteIP, m_remotePort);
    if (result == 0) {
        // Reading the addresses back records the port the system picked for an unbound socket, and
        // the peer as the system reports it.
        RefreshLocal();
        RefreshRemote();
    }
    return result;
}

int TMtSocketHandle::BeginConnect()
{
    TMtStack &stack = *GStack();
    // The original flags are kept so EndConnect restores exactly them, not just a cleared
    // O_NONBLOCK.
    m_blockingFlags = ::fcntl(m_socket, F_GETFL);
    if (m_blockingFlags == -1 || ::fcntl(m_socket, F_SETFL, m_blockingFlags | O_NONBLOCK) == -1)
        return -1;
    const int result = stack.Connect(m_socket, m_remoteIP, m_remotePort);
    if (result == 0 || errno != EINPROGRESS)
        return EndConnect(result == 0 ? 0 : errno);
    // A connect to a near peer is often done by now: then no wait is needed.
    pollfd entry{m_socket, POLLOUT, 0};
    if (::poll(&entry, 1, 0) == 1)
        return EndConnect(0);
    // errno is set again so the caller sees EINPROGRESS whatever the poll call left in it.
    errno = EINPROGRESS;
    return -1;
}

int TMtSocketHandle::CompleteConnect(int wakeDescriptor)
{
    pollfd entries[2] = {{m_socket, POLLOUT, 0}, {wakeDescriptor, POLLIN, 0}};
    int ready;
    // There is no time limit here: only a writable socket or a readable wakeDescriptor ends the
    // wait.
    do
        ready = ::poll(entries, 2, -1);
    while (ready == -1 && errno == EINTR);
    if (ready == -1)
        return EndConnect(errno);
    // The wake descriptor is checked first, so when both are ready the connect counts as given up.
    if (entries[1].revents != 0)
        return EndConnect(EBADF); // given up by the caller: as if the socket was closed
    // A writable socket does not mean success; EndConnect reads the real outcome from SO_ERROR.
    return EndConnect(0);
}

int TMtSocketHandle::EndConnect(int error)
{
    if (error == 0) {
        int socketError = 0;
        if (GStack()->GetSockOpt(m_socket, SOL_SOCKET, SO_ERROR, socketError) == -1)
            error = errno;
        else
            error = socketError;
    }
    ::fcntl(m_socket, F_SETFL, m_blockingFlags);
    if (error == 0) {
        RefreshLocal();
        RefreshRemote();
        return 0;
    }
    // errno is set after the fcntl that restores the flags, so that call cannot overwrite the
    // connect's error.
    errno = error;
    return -1;
}

void TMtSocketHandle::SetLocal(const std::string &ip, int port, int portMin, int portMax)
{
    m_ip = ip;
    m_port = port;
    m_clientPortMin = portMin;
    m_clientPortMax = portMax;
}

void TMtSocketHandle::SetRemote(const std::string &ip, int port)
{
    m_remoteIP = ip;
    m_remotePort = port;
}

void TMtSocketHandle::BindLocal()
{
    // A single bind attempt is made when a port is given or the range is incomplete. For example,
    // port 0 with portMin 0 binds to port 0 and lets the system choose.
    if (m_port != 0 || m_clientPortMin == 0 || m_clientPortMax == 0) {
        if (!TryBindLocal())
            throw EMtCouldNotBindSocket();
        return;
    }
    if (m_clientPortMin > m_clientPortMax)
        throw EMtInvalidPortRange(m_clientPortMin, m_clientPortMax);
    BindInPortRange();
}

bool TMtSocketHandle::TryBindLocal()
{
    TMtStack &stack = *GStack();
    // Code 10048, "Address already in use" in the stack's table, is reported as false so the range
    // scan can try the next port; any other failure throws.
    if (stack.CheckSocketResult(stack.Bind(m_socket, m_ip, m_port), {10048}))
        return false;
    RefreshLocal();
    return true;
}

void TMtSocketHandle::BindInPortRange()
{
    // For a range of 5000 to 5002, the ports tried are 5002, 5001 and then 5000.
    for (int port = m_clientPortMax; port >= m_clientPortMin; --port) {
        m_port = port;
        if (TryBindLocal())
            return;
    }
    throw EMtCanNotBindPortInRange(m_clientPortMin, m_clientPortMax);
}

void TMtSocketHandle::RefreshLocal()
{
    TMtStack &stack = *GStack();
    stack.CheckSocketResult(stack.GetSockName(m_socket, m_ip, m_port));
}

void TMtSocketHandle::RefreshRemote()
{
    TMtStack &stack = *GStack();
    stack.CheckSocketResult(stack.GetPeerName(m_socket, m_remoteIP, m_remotePort));
}
