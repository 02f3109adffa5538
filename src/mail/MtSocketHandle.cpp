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
        RefreshLocal();
        RefreshRemote();
    }
    return result;
}

int TMtSocketHandle::ConnectHandle(int, int wakeDescriptor)
{
    TMtStack &stack = *GStack();
    const int flags = ::fcntl(m_socket, F_GETFL);
    if (flags == -1 || ::fcntl(m_socket, F_SETFL, flags | O_NONBLOCK) == -1)
        return -1;
    int result = stack.Connect(m_socket, m_remoteIP, m_remotePort);
    int error = errno;
    if (result == -1 && error == EINPROGRESS) {
        pollfd entries[2] = {{m_socket, POLLOUT, 0}, {wakeDescriptor, POLLIN, 0}};
        int ready;
        do
            ready = ::poll(entries, 2, -1);
        while (ready == -1 && errno == EINTR);
        if (ready == -1) {
            error = errno;
        } else if (entries[1].revents != 0) {
            error = EBADF; // given up by the caller: as if the socket was closed
        } else {
            int socketError = 0;
            if (stack.GetSockOpt(m_socket, SOL_SOCKET, SO_ERROR, socketError) == -1)
                error = errno;
            else if (socketError != 0)
                error = socketError;
            else
                result = 0;
        }
    }
    ::fcntl(m_socket, F_SETFL, flags);
    if (result == 0) {
        RefreshLocal();
        RefreshRemote();
    }
    errno = error;
    return result;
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
    if (stack.CheckSocketResult(stack.Bind(m_socket, m_ip, m_port), {10048}))
        return false;
    RefreshLocal();
    return true;
}

void TMtSocketHandle::BindInPortRange()
{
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
