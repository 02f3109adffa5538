/*
 * Builds the one OpenSSL client context shared by all of a client's TLS connections and keeps at
 * most one resumable session, tagged with the peer it came from. The constructor fixes TLS 1.2 as
 * the floor, sets the verification mode and, only when verifying, loads the trust store.
 * TlsErrorReason turns OpenSSL's per-thread error queue into a message and empties it, so one
 * failure's errors do not leak into the next report.
 */
#include "MtTLSContext.h"

#include "MtException.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

std::string TlsErrorReason(const std::string &otherwise)
{
    const unsigned long error = ERR_get_error();
    // Clearing after taking the oldest error drops the rest of the queue, so the next call reports
    // only errors raised after this one.
    ERR_clear_error();
    if (error == 0)
        return otherwise;
    const char *reason = ERR_reason_error_string(error);
    return reason != nullptr ? reason : otherwise;
}

void TMtTLSContext::Free::operator()(ssl_ctx_st *context) const
{
    SSL_CTX_free(context);
}

TMtTLSContext::TMtTLSContext(bool verifyPeer, const std::string &caFile) : m_verifyPeer(verifyPeer)
{
    // Empties the thread's queue first, so the reason given if SSL_CTX_new fails comes from this
    // call and not from an earlier failure.
    ERR_clear_error();
    m_context.reset(SSL_CTX_new(TLS_client_method()));
    if (!m_context)
        throw EMtTLSError("TLS cannot be set up: " + TlsErrorReason("out of memory"));
    SSL_CTX *context = m_context.get();
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // A server that closes without the TLS goodbye reads as a plain close:
    // SMTP ends its own data, so nothing can be cut short unnoticed.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // A write that has to wait is repeated from a buffer that may have grown.
    SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_verify(context, verifyPeer ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    // With verification off, no trust store is needed and none is loaded.
    if (!verifyPeer)
        return;
    // Both loaders return 1 on success; any other result raises EMtTLSError with the path, or the
    // system store, named.
    const int loaded = caFile.empty() ? SSL_CTX_set_default_verify_paths(context)
                                      : SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
    if (loaded != 1)
        throw EMtTLSError((caFile.empty() ? std::string("the system's trusted certificates cannot be loaded: ")
                                          : "the CA file " + caFile + " cannot be loaded: ") +
                          TlsErrorReason("no certificate in it"));
}

TMtTLSContext::~TMtTLSContext() = default;

void TMtTLSContext::FreeSession::operator()(ssl_session_st *session) const
{
    SSL_SESSION_free(session);
}

void TMtTLSContext::KeepSession(const std::string &peer, Session session)
{
    // The peer name is cleared along with a null session, so both fields are set or both are
    // empty.
    m_sessionPeer = session ? peer : std::string();
    m_session = std::move(session);
}

ssl_session_st *TMtTLSContext::SessionFor(const std::string &peer) const
{
    // Needs an exact string match: a session kept for "host:465" is not offered to "host:587".
    return m_session && peer == m_sessionPeer ? m_session.get() : nullptr;
}

void TMtTLSContext::ForgetSession()
{
    // The null session frees the one held, through FreeSession.
    KeepSession(std::string(), nullptr);
}
