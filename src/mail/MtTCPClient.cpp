#include "MtTCPClient.h"

#include "MtException.h"
#include "MtIOHandlerSocket.h"

void TMtTCPClient::NotifyConnected()
{
    if (OnConnected)
        OnConnected(*this);
}

void TMtTCPClient::OpenConnection(int timeoutMs)
{
    if (IOHandler() == nullptr) {
        auto handler = std::make_unique<TMtIOHandlerSocket>();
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
        DropSocket();
        throw;
    }
}
