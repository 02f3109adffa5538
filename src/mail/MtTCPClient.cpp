/*
 * Opens a client connection: OpenConnection gives the connection a socket handler of its own when
 * it has none, then prepares the socket, clears input state and connects before reporting
 * connected and calling OnConnected.
 */
#include "MtTCPClient.h"

#include "MtException.h"
#include "MtIOHandlerSocket.h"

void TMtTCPClient::NotifyConnected()
{
    if (OnConnected)
        OnConnected(*this);
}

std::unique_ptr<TMtIOHandler> TMtTCPClient::NewIOHandler()
{
    return std::make_unique<TMtIOHandlerSocket>();
}

void TMtTCPClient::OpenConnection(int timeoutMs)
{
    if (IOHandler() == nullptr) {
        // The new handler gets this client's OnStatus before it is adopted, so its status reports
        // reach the same handler as the client's own.
        std::unique_ptr<TMtIOHandler> handler = NewIOHandler();
        handler->OnStatus = OnStatus;
        AdoptIOHandler(std::move(handler));
    } else if (IOHandler()->HasSocket()) {
        throw EMtAlreadyConnected();
    }
    try {
        IOHandler()->PrepareSocket();
        ResetInput();
        IOHandler()->ConnectPeer(m_host, m_port, m_boundIP, m_boundPort, m_localPortMin, m_localPortMax,
                                 timeoutMs);
        ReportStatus(hsConnected, m_host);
        NotifyConnected();
    } catch (...) {
        // Any failure while preparing or connecting releases the socket before the exception goes
        // on to the caller.
        DropSocket();
        throw;
    }
}
