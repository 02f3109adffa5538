// One socket with its local and remote addresses: creation, local binding,
// connecting and release.
#pragma once

#include <string>

class TMtSocketHandle
{
public:
    TMtSocketHandle() = default;
    virtual ~TMtSocketHandle();
    TMtSocketHandle(const TMtSocketHandle &) = delete;
    TMtSocketHandle &operator=(const TMtSocketHandle &) = delete;

    int SocketHandle() const { return m_socket; }
    bool HasHandle() const { return m_hasHandle; }
    const std::string &IP() const { return m_ip; }
    int Port() const { return m_port; }
    int ClientPortMin() const { return m_clientPortMin; }
    int ClientPortMax() const { return m_clientPortMax; }
    const std::string &RemoteIP() const { return m_remoteIP; }
    int RemotePort() const { return m_remotePort; }

    // Forgets the socket and the addresses (a socket still held is released).
    void Reset();
    // Releases any socket held, then makes a new stream socket.
    void NewHandle();
    // Sends shut down and closes the socket; results are not looked at.
    virtual void ReleaseHandle();
    // A plain blocking connect to RemoteIP and RemotePort; the result of the
    // system call. On success the local and remote addresses are read back.
    virtual int ConnectHandle(int family);
    // The same connect, ended early when wakeDescriptor becomes readable (the
    // call then fails with the code of a closed socket, 10009).
    int ConnectHandle(int family, int wakeDescriptor);

    void SetLocal(const std::string &ip, int port, int portMin, int portMax);
    void SetRemote(const std::string &ip, int port);
    // Binds to IP and Port, or to the highest free port of the client port
    // range when Port is 0 and both ends of the range are set.
    void BindLocal();
    bool TryBindLocal();
    void BindInPortRange();
    void RefreshLocal();
    void RefreshRemote();

private:
    int m_socket = -1;
    bool m_hasHandle = false;
    std::string m_ip;
    int m_port = 0;
    int m_clientPortMin = 0;
    int m_clientPortMax = 0;
    std::string m_remoteIP;
    int m_remotePort = 0;
};
