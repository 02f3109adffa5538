#include "MtIOHandlerSocket.h"

#include "MtConnectThread.h"
#include "MtException.h"
#include "MtStack.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

TMtIOHandlerSocket::~TMtIOHandlerSocket()
{
    m_endpoint.reset();
}

void TMtIOHandlerSocket::Release()
{
    if (m_endpoint)
        m_endpoint->ReleaseHandle();
}

bool TMtIOHandlerSocket::HasSocket() const
{
    return m_endpoint && m_endpoint->HasHandle();
}

void TMtIOHandlerSocket::PrepareSocket()
{
    if (m_endpoint)
        m_endpoint->Reset();
    else
        m_endpoint = std::make_unique<TMtSocketHandle>();
}

void TMtIOHandlerSocket::ConnectPeer(const std::string &host, int port, const std::string &localIP, int localPort,
                                     int localPortMin, int localPortMax, int timeoutMs)
{
    TMtStack &stack = *GStack();
    if (!m_endpoint)
        m_endpoint = std::make_unique<TMtSocketHandle>();
    m_endpoint->NewHandle();
    m_endpoint->SetLocal(localIP, localPort, localPortMin, localPortMax);
    m_endpoint->BindLocal();
    if (!TMtStack::IsDottedQuad(host))
        ReportStatus(hsResolving, host);
    m_endpoint->SetRemote(stack.ResolveHostAddress(host), port);
    if (!m_useNagle)
        stack.CheckSocketResult(stack.SetSockOpt(m_endpoint->SocketHandle(), IPPROTO_TCP, TCP_NODELAY, 1));
    ReportStatus(hsConnecting, m_endpoint->RemoteIP());
    if (timeoutMs != MtTimeoutDefault && timeoutMs != 0)
        WaitForConnect(timeoutMs);
    else
        stack.CheckSocketResult(m_endpoint->ConnectHandle(AF_INET));
}

void TMtIOHandlerSocket::WaitForConnect(int timeoutMs)
{
    TMtStack &stack = *GStack();
    // A connect that ends at once (a near peer accepting or refusing) needs
    // no helper; its error reads as the helper would report it.
    if (m_endpoint->BeginConnect() == 0)
        return;
    if (errno != EINPROGRESS) {
        try {
            stack.CheckSocketResult(-1);
        } catch (const EMtException &error) {
            throw EMtConnectException(error.Message());
        }
    }
    // The caller waits on the helper's end, so a finished connect is seen at
    // once; at the limit the helper is woken, joined, and the socket closed.
    TMtConnectThread thread(*m_endpoint);
    thread.Start();
    if (thread.WaitFor(timeoutMs)) {
        thread.Terminate(); // joins the ended thread
        if (!thread.ConnectErrorText().empty())
            throw EMtConnectException(thread.ConnectErrorText());
        return;
    }
    thread.Terminate();
    Release();
    throw EMtConnectTimeout();
}

bool TMtIOHandlerSocket::WaitReadable(int timeoutMs)
{
    if (!HasSocket())
        throw EMtConnClosedGracefully();
    // Without a limit the receive that follows waits by itself on the
    // blocking socket: no poll needed before it.
    if (timeoutMs == MtTimeoutInfinite)
        return true;
    return GStack()->WaitForSocket(m_endpoint->SocketHandle(), timeoutMs) == 1;
}

int TMtIOHandlerSocket::Receive(char *buffer, int size)
{
    if (!HasSocket())
        throw EMtClosedSocket();
    return GStack()->Recv(m_endpoint->SocketHandle(), buffer, size, 0);
}

int TMtIOHandlerSocket::Transmit(const char *buffer, int size, bool more)
{
    if (!HasSocket())
        throw EMtClosedSocket();
    return GStack()->Send(m_endpoint->SocketHandle(), buffer, size, more ? MSG_MORE : 0);
}

void TMtIOHandlerSocket::PushHeldOutput()
{
    if (!HasSocket())
        return;
    // Switching the Nagle algorithm off sends what is queued at once; then the
    // socket gets its own setting back.
    TMtStack &stack = *GStack();
    const int socket = m_endpoint->SocketHandle();
    stack.CheckSocketResult(stack.SetSockOpt(socket, IPPROTO_TCP, TCP_NODELAY, 1));
    if (m_useNagle)
        stack.CheckSocketResult(stack.SetSockOpt(socket, IPPROTO_TCP, TCP_NODELAY, 0));
}

void TMtIOHandlerSocket::SetSendTimeout(int timeoutMs)
{
    if (!HasSocket())
        return;
    timeval limit{};
    if (timeoutMs > 0) {
        limit.tv_sec = timeoutMs / 1000;
        limit.tv_usec = (timeoutMs % 1000) * 1000;
    }
    GStack()->CheckSocketResult(
        ::setsockopt(m_endpoint->SocketHandle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit));
}
