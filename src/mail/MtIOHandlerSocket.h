// The I/O handler over one socket: connecting (with or without a time
// limit), waiting for data, receiving, sending and release.
#pragma once

#include "MtSocketHandle.h"
#include "MtTCPConnection.h"

#include <memory>

class TMtIOHandlerSocket : public TMtIOHandler
{
public:
    TMtIOHandlerSocket() = default;
    ~TMtIOHandlerSocket() override;

    // Created by the first PrepareSocket; owned.
    TMtSocketHandle *Endpoint() const { return m_endpoint.get(); }
    // True (the default): the Nagle algorithm stays on.
    bool UseNagle() const { return m_useNagle; }
    void SetUseNagle(bool on) { m_useNagle = on; }

    void Release() override;
    // The connect runs on a helper thread when timeoutMs is neither -1 nor
    // 0, and must then finish within timeoutMs (MtTimeoutInfinite: no limit).
    void ConnectPeer(const std::string &host, int port, const std::string &localIP, int localPort,
                     int localPortMin, int localPortMax, int timeoutMs) override;
    bool HasSocket() const override;
    void PrepareSocket() override;
    bool WaitReadable(int timeoutMs) override;
    int Receive(char *buffer, int size) override;
    int Transmit(const char *buffer, int size, bool more = false) override;
    void PushHeldOutput() override;
    void SetSendTimeout(int timeoutMs) override;

protected:
    void WaitForConnect(int timeoutMs);

private:
    std::unique_ptr<TMtSocketHandle> m_endpoint;
    bool m_useNagle = true;
};
