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
    // The connect of a time limit, in two halves. BeginConnect starts it
    // without blocking: 0 when it has finished already, -1 with the error
    // when it has failed, and -1 with EINPROGRESS when it is under way.
    // CompleteConnect then waits for its end, and ends early, failing with
    // the code of a closed socket (10009), once wakeDescriptor is readable.
    int BeginConnect();
    int CompleteConnect(int wakeDescriptor);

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
    // Reads the outcome of a connect under way and makes the socket blocking
    // again; sets errno to the connect's error.
    int EndConnect(int error);

    int m_socket = -1;
    int m_blockingFlags = 0;
    bool m_hasHandle = false;
    std::string m_ip;
    int m_port = 0;
    int m_clientPortMin = 0;
    int m_clientPortMax = 0;
    std::string m_remoteIP;
    int m_remotePort = 0;
};
