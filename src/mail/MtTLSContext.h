// What every TLS session of a client shares: OpenSSL's client context with
// the certificates it trusts (the system's store or one PEM file) and whether
// the server's certificate is checked at all, and the last session with the
// server, offered for resumption at the next handshake with it. Made once and
// used for each handshake. OpenSSL's types stay out of this header.
#pragma once

#include <memory>
#include <string>

struct ssl_ctx_st;
struct ssl_session_st;

class TMtTLSContext
{
public:
    // TLS 1.2 at least. verifyPeer: the server's chain must lead to a trusted
    // certificate and its certificate must name the host (checked by the
    // handler, which knows the host). caFile: a PEM file of trusted
    // certificates used instead of the system's store; empty for the store.
    // A CA file that cannot be loaded raises EMtTLSError.
    TMtTLSContext(bool verifyPeer, const std::string &caFile);
    ~TMtTLSContext();
    TMtTLSContext(const TMtTLSContext &) = delete;
    TMtTLSContext &operator=(const TMtTLSContext &) = delete;

    bool VerifyPeer() const { return m_verifyPeer; }
    ssl_ctx_st *Handle() const { return m_context.get(); }

    struct FreeSession
    {
        void operator()(ssl_session_st *session) const;
    };
    using Session = std::unique_ptr<ssl_session_st, FreeSession>;
    // A session that the server of `peer` ("host:port") let us resume: a
    // resumed handshake makes no signature and checks no certificate again
    // (that was done in the session's first handshake, for the same peer and
    // with the same checks). One is kept; none for another peer.
    void KeepSession(const std::string &peer, Session session);
    ssl_session_st *SessionFor(const std::string &peer) const;
    void ForgetSession();

private:
    struct Free
    {
        void operator()(ssl_ctx_st *context) const;
    };
    std::unique_ptr<ssl_ctx_st, Free> m_context;
    bool m_verifyPeer;
    std::string m_sessionPeer;
    Session m_session;
};

// The reason of the oldest error OpenSSL has queued for this thread ("wrong
// version number"), or `otherwise` when none is queued; the queue is emptied.
std::string TlsErrorReason(const std::string &otherwise);
