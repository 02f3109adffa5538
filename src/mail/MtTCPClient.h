// A connection that opens itself: the server address, the local binding and
// the connect with a time limit.
#pragma once

#include "MtTCPConnection.h"

#include <functional>
#include <memory>
#include <string>

class TMtTCPClient : public TMtTCPConnection
{
public:
    TMtTCPClient() = default;

    const std::string &Host() const { return m_host; }
    virtual void SetHost(const std::string &host) { m_host = host; }
    int Port() const { return m_port; }
    virtual void SetPort(int port) { m_port = port; }
    // Local binding: empty address and port 0 bind to any; a port range is
    // used when both its ends are set and the port is 0.
    const std::string &BoundIP() const { return m_boundIP; }
    void SetBoundIP(const std::string &ip) { m_boundIP = ip; }
    int BoundPort() const { return m_boundPort; }
    void SetBoundPort(int port) { m_boundPort = port; }
    int LocalPortMin() const { return m_localPortMin; }
    void SetLocalPortMin(int port) { m_localPortMin = port; }
    int LocalPortMax() const { return m_localPortMax; }
    void SetLocalPortMax(int port) { m_localPortMax = port; }

    std::function<void(TMtTCPClient &sender)> OnConnected;

    virtual void NotifyConnected();
    // Opens the connection to Host and Port. The connect must finish within
    // timeoutMs; -1 or 0 make a plain connect without a limit of its own.
    virtual void OpenConnection(int timeoutMs = MtTimeoutDefault);

protected:
    // The handler that an opening makes when the connection has none: one
    // over a plain socket.
    virtual std::unique_ptr<TMtIOHandler> NewIOHandler();

private:
    std::string m_host;
    int m_port = 0;
    std::string m_boundIP;
    int m_boundPort = 0;
    int m_localPortMin = 0;
    int m_localPortMax = 0;
};
