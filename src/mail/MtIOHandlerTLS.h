// The I/O handler over a socket that TLS can be switched on for. Until
// StartTLS it is the plain socket handler, byte for byte. From then on every
// byte goes through OpenSSL over the same socket, which no longer blocks:
// each wait is a poll with its limit, so the read and send limits hold during
// the handshake and over TLS as they do on the plain socket, and data that
// OpenSSL has already decrypted is found without waiting for the socket.
//
// Held-back lines (Transmit with `more`) are collected here and leave as full
// TLS records, the rest with the next write without `more` or with
// PushHeldOutput: a mail's text leaves in few records.
#pragma once

#include "MtIOHandlerSocket.h"

#include <memory>
#include <string>

class TMtTLSContext;
struct ssl_st;

class TMtIOHandlerTLS : public TMtIOHandlerSocket
{
public:
    TMtIOHandlerTLS() = default;
    ~TMtIOHandlerTLS() override;

    // True from a handshake that succeeded until the socket is released.
    bool TLSActive() const { return m_ssl != nullptr; }

    // The client's handshake on the open socket, for `host`: the server name
    // indication carries a host name (not an address), and with a verifying
    // context the certificate must name the host (a DNS name, or an IPv4
    // address checked against its address entries). Each wait lasts at most
    // waitMs and the whole handshake at most totalMs (0: no limit). A failure
    // releases the socket and raises EMtTLSError: "certificate verify failed:
    // " and OpenSSL's verification reason, or "handshake failed: " and what
    // went wrong.
    // The context's kept session with this host and port is offered for
    // resumption; a handshake that fails makes the context forget it.
    void StartTLS(TMtTLSContext &context, const std::string &host, int waitMs, int totalMs);
    // True when the last handshake resumed a kept session.
    bool SessionResumed() const { return m_resumed; }
    // Hands the session to the context for the next handshake with the same
    // peer, when the server lets it be resumed and nothing broke it.
    void KeepSession(TMtTLSContext &context) const;

    void Release() override;
    void PrepareSocket() override;
    bool WaitReadable(int timeoutMs) override;
    int Receive(char *buffer, int size) override;
    int Transmit(const char *buffer, int size, bool more = false) override;
    void PushHeldOutput() override;
    void SetSendTimeout(int timeoutMs) override;

    // The most bytes of one TLS record: held-back lines leave in pieces of
    // this size.
    static constexpr size_t RecordBytes = 16384;

private:
    // How a read over TLS ended when it brought no data.
    struct ReadEnd
    {
        enum Kind { None, Closed, SystemError, TLSError } kind = None;
        int error = 0;      // errno of SystemError
        std::string reason; // the text of TLSError
    };
    struct FreeSSL
    {
        void operator()(ssl_st *ssl) const;
    };

    [[noreturn]] void FailHandshake(const std::string &why);
    // How a read that brought no data and needs no wait ended; marks the
    // session broken where OpenSSL allows no goodbye after it.
    ReadEnd EndOf(int result, int systemError);
    // Waits for the socket as OpenSSL asked (to read or to write): 1 ready,
    // 0 at the limit, -1 when the wait itself fails (errno set).
    int WaitSocket(int sslError, int timeoutMs);
    // All bytes out as TLS records, each wait within the send limit. False
    // with errno set (EAGAIN at the limit) when the socket fails; a TLS
    // failure raises EMtTLSError.
    bool WriteAll(const char *bytes, size_t count);
    void DropTLS();

    std::unique_ptr<ssl_st, FreeSSL> m_ssl;
    ReadEnd m_readEnd;     // sticky once a read over TLS has ended
    bool m_broken = false; // a fatal error: no goodbye may be sent
    bool m_resumed = false;
    std::string m_peer;    // "host:port" of the TLS session
    std::string m_held;    // held-back bytes not yet written
    int m_sendTimeoutMs = 0;
};
