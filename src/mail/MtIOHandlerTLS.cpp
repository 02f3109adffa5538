/*
 * Runs a TLS session over the plain socket handler: once StartTLS has finished a handshake on the
 * connected socket, waits, reads and writes go through OpenSSL, and while m_ssl is empty each
 * falls through to TMtIOHandlerSocket. From the handshake on, the socket is non-blocking, so every
 * OpenSSL call that wants I/O is followed by a poll through WaitSocket. The end of the read side
 * is stored once in m_readEnd, and m_broken stops the closing alert and session keeping. DropTLS,
 * run by StartTLS, Release and PrepareSocket, clears this state.
 */
#include "MtIOHandlerTLS.h"

#include "MtDeadline.h"
#include "MtException.h"
#include "MtStack.h"
#include "MtTLSContext.h"
#include "MtTLSSocketBio.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

bool WouldBlock(int error)
{
    // EINTR joins the would-block errors; PushHeldOutput reports all three with one fixed code
    // rather than their own.
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

bool SetNonBlocking(int socket)
{
    const int flags = ::fcntl(socket, F_GETFL);
    // Keeps the existing flags and adds O_NONBLOCK; the result is false if either call fails.
    return flags != -1 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != -1;
}

// What is left of a wait of timeoutMs begun at `start` (MtTimeoutInfinite
// stays so).
int LeftOf(int timeoutMs, std::chrono::steady_clock::time_point start)
{
    if (timeoutMs == MtTimeoutInfinite)
        return timeoutMs;
    const auto passed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // E.g. 5000 ms with 1200 ms passed leaves 3800; a negative timeoutMs counts as 0, and the
    // result never goes below 0.
    return static_cast<int>(std::max<long long>(std::max(timeoutMs, 0) - passed, 0));
}

} // namespace

void TMtIOHandlerTLS::FreeSSL::operator()(ssl_st *ssl) const
{
    SSL_free(ssl);
}

TMtIOHandlerTLS::~TMtIOHandlerTLS() = default;

// --- The handshake -------------------------------------------------------------

void TMtIOHandlerTLS::StartTLS(TMtTLSContext &context, const std::string &host, int waitMs, int totalMs)
{
    if (!HasSocket())
        throw EMtNotConnected();
    DropTLS();
    m_resumed = false;
    // Sessions are kept per host and remote port; e.g. host mx1 on port 465 gives "mx1:465".
    m_peer = host + ":" + std::to_string(Endpoint()->RemotePort());
    ERR_clear_error();
    const int socket = Endpoint()->SocketHandle();
    std::unique_ptr<ssl_st, FreeSSL> ssl(SSL_new(context.Handle()));
    BIO *bio = ssl ? NewSocketBio(socket) : nullptr;
    if (bio == nullptr)
        FailHandshake("handshake failed: " + TlsErrorReason("out of memory"));
    SSL_set_bio(ssl.get(), bio, bio); // the SSL object owns the BIO

    // An IP literal gets no SNI name, and its certificate is checked against the address instead
    // of a host name.
    const bool address = TMtStack::IsDottedQuad(host);
    if (!address)
        SSL_set_tlsext_host_name(ssl.get(), host.c_str());
    if (SSL_SESSION *kept = context.SessionFor(m_peer))
        SSL_set_session(ssl.get(), kept);
    if (context.VerifyPeer()) {
        X509_VERIFY_PARAM *check = SSL_get0_param(ssl.get());
        X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        const int set = address ? X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str())
                                : X509_VERIFY_PARAM_set1_host(check, host.c_str(), 0);
        if (set != 1)
            FailHandshake("handshake failed: the host " + host + " cannot be checked against a certificate");
    }
    // Each write over TLS is a whole record that is wanted out at once (the
    // held-back lines are gathered here first): the Nagle algorithm would only
    // hold it until the peer's delayed acknowledgement.
    if (!SetNonBlocking(socket) || GStack()->SetSockOpt(socket, IPPROTO_TCP, TCP_NODELAY, 1) == -1)
        FailHandshake("handshake failed: " + GStack()->SocketErrorText(TMtStack::ErrnoToCode(errno)));

    // totalMs limits the whole handshake, while waitMs limits each single wait for the socket.
    const TMtDeadline deadline = TMtDeadline::After(totalMs);
    for (;;) {
        ERR_clear_error();
        errno = 0;
        const int result = SSL_connect(ssl.get());
        if (result == 1)
            break;
        const int systemError = errno;
        const int error = SSL_get_error(ssl.get(), result);
        // A fatal error makes the context forget its session, so the next handshake does not
        // resume it. The verify result is checked first, so a rejected certificate is reported
        // with its reason rather than as a protocol error.
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            context.ForgetSession();
            if (error == SSL_ERROR_SSL && context.VerifyPeer() && SSL_get_verify_result(ssl.get()) != X509_V_OK)
                FailHandshake(std::string("certificate verify failed: ") +
                              X509_verify_cert_error_string(SSL_get_verify_result(ssl.get())));
            if (error == SSL_ERROR_SSL)
                FailHandshake("handshake failed: " + TlsErrorReason("protocol error"));
            // SSL_ERROR_SYSCALL with errno 0 is an end of stream from the peer, reported as a
            // closed connection.
            if (error == SSL_ERROR_SYSCALL && systemError != 0)
                FailHandshake("handshake failed: " +
                              GStack()->SocketErrorText(TMtStack::ErrnoToCode(systemError)));
            FailHandshake("handshake failed: the server closed the connection");
        }
        // E.g. waitMs 10000 with 3000 ms left of the deadline waits 3000; a waitMs of 0 or less
        // sets no limit of its own.
        int wait = waitMs > 0 ? waitMs : MtTimeoutInfinite;
        if (deadline.IsSet())
            wait = wait == MtTimeoutInfinite ? deadline.RemainingMs() : std::min(wait, deadline.RemainingMs());
        const int ready = WaitSocket(error, wait);
        if (ready != 1)
            context.ForgetSession();
        if (ready == 0)
            FailHandshake("handshake failed: timed out");
        if (ready == -1)
            FailHandshake("handshake failed: " + GStack()->SocketErrorText(TMtStack::ErrnoToCode(errno)));
    }
    m_resumed = SSL_session_reused(ssl.get()) == 1;
    // m_ssl is set only after success, so on any failure the handler stays in plain mode.
    m_ssl = std::move(ssl);
}

void TMtIOHandlerTLS::KeepSession(TMtTLSContext &context) const
{
    // A broken session, or one that is not resumable, is not kept.
    if (!m_ssl || m_broken)
        return;
    TMtTLSContext::Session session(SSL_get1_session(m_ssl.get()));
    if (session && SSL_SESSION_is_resumable(session.get()) == 1)
        context.KeepSession(m_peer, std::move(session));
}

void TMtIOHandlerTLS::FailHandshake(const std::string &why)
{
    ERR_clear_error();
    // The base Release closes the socket directly; m_ssl is still empty here, since DropTLS ran at
    // the start of StartTLS.
    TMtIOHandlerSocket::Release();
    throw EMtTLSError(why);
}

int TMtIOHandlerTLS::WaitSocket(int sslError, int timeoutMs)
{
    // Polls for writing when OpenSSL wants to write, otherwise for reading.
    return GStack()->WaitForSocket(Endpoint()->SocketHandle(), timeoutMs, sslError == SSL_ERROR_WANT_WRITE);
}

// --- Reading ---------------------------------------------------------------------

TMtIOHandlerTLS::ReadEnd TMtIOHandlerTLS::EndOf(int result, int systemError)
{
    ReadEnd end;
    switch (SSL_get_error(m_ssl.get(), result)) {
    // A closing alert from the peer is a clean end. SSL_ERROR_SYSCALL with errno 0 is an end of
    // stream without one: it reads as closed but, like every other error, marks the session
    // broken.
    case SSL_ERROR_ZERO_RETURN:
        end.kind = ReadEnd::Closed;
        break;
    case SSL_ERROR_SYSCALL:
        m_broken = true;
        end.kind = systemError != 0 ? ReadEnd::SystemError : ReadEnd::Closed;
        end.error = systemError;
        break;
    default:
        m_broken = true;
        end.kind = ReadEnd::TLSError;
        end.reason = TlsErrorReason("protocol error");
        break;
    }
    return end;
}

bool TMtIOHandlerTLS::WaitReadable(int timeoutMs)
{
    if (!m_ssl)
        return TMtIOHandlerSocket::WaitReadable(timeoutMs);
    if (!HasSocket())
        throw EMtConnClosedGracefully();
    // Decrypted bytes, or the end of the stream, need no wait for the socket.
    if (m_readEnd.kind != ReadEnd::None || SSL_pending(m_ssl.get()) > 0)
        return true;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // A peek works through the records that have arrived, so that a
        // record that holds no data (a session ticket) or half a record does
        // not count as readable.
        char byte;
        ERR_clear_error();
        errno = 0;
        const int n = SSL_peek(m_ssl.get(), &byte, 1);
        if (n > 0)
            return true;
        const int systemError = errno;
        const int error = SSL_get_error(m_ssl.get(), n);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            // An end or an error counts as readable, so the Receive that follows reports it.
            m_readEnd = EndOf(n, systemError);
            return true;
        }
        // LeftOf keeps several waits together within timeoutMs when records that hold no data
        // arrive.
        const int ready = WaitSocket(error, LeftOf(timeoutMs, start));
        if (ready == 0)
            return false;
        if (ready == -1) {
            m_readEnd = ReadEnd{ReadEnd::SystemError, errno, {}};
            m_broken = true;
            return true;
        }
    }
}

int TMtIOHandlerTLS::Receive(char *buffer, int size)
{
    if (!m_ssl)
        return TMtIOHandlerSocket::Receive(buffer, size);
    if (!HasSocket())
        throw EMtClosedSocket();
    if (m_readEnd.kind == ReadEnd::None) {
        ERR_clear_error();
        errno = 0;
        const int n = SSL_read(m_ssl.get(), buffer, size);
        if (n > 0)
            return n;
        const int systemError = errno;
        const int error = SSL_get_error(m_ssl.get(), n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            errno = EAGAIN; // asked without a wait that found data
            return -1;
        }
        m_readEnd = EndOf(n, systemError);
    }
    // Once m_readEnd is set, every later call repeats it: -1 with the stored errno, an
    // EMtTLSError, or 0 for a closed stream.
    switch (m_readEnd.kind) {
    case ReadEnd::SystemError:
        errno = m_readEnd.error;
        return -1;
    case ReadEnd::TLSError:
        throw EMtTLSError("TLS error: " + m_readEnd.reason);
    default:
        return 0;
    }
}

// --- Writing ---------------------------------------------------------------------

bool TMtIOHandlerTLS::WriteAll(const char *bytes, size_t count)
{
    while (count > 0) {
        const int chunk = static_cast<int>(std::min<size_t>(count, 1u << 30));
        ERR_clear_error();
        errno = 0;
        const int n = SSL_write(m_ssl.get(), bytes, chunk);
        if (n > 0) {
            bytes += n;
            count -= static_cast<size_t>(n);
            continue;
        }
        const int systemError = errno;
        const int error = SSL_get_error(m_ssl.get(), n);
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
            // The wait is bounded by the send time limit, and has no limit when none above 0 is
            // set.
            const int ready = WaitSocket(error, m_sendTimeoutMs > 0 ? m_sendTimeoutMs : MtTimeoutInfinite);
            if (ready == 1)
                continue;
            // Half a record may be out: the session cannot say goodbye.
            m_broken = true;
            if (ready == 0)
                errno = EAGAIN;
            return false;
        }
        m_broken = true;
        if (error == SSL_ERROR_SYSCALL) {
            errno = systemError != 0 ? systemError : EPIPE;
            return false;
        }
        throw EMtTLSError("TLS error: " + TlsErrorReason("protocol error"));
    }
    return true;
}

int TMtIOHandlerTLS::Transmit(const char *buffer, int size, bool more)
{
    if (!m_ssl)
        return TMtIOHandlerSocket::Transmit(buffer, size, more);
    if (!HasSocket())
        throw EMtClosedSocket();
    if (!more && m_held.empty())
        return WriteAll(buffer, static_cast<size_t>(size)) ? size : -1;
    m_held.append(buffer, static_cast<size_t>(size));
    // While lines are held back only whole records leave; the rest waits for
    // the next write without `more` or for PushHeldOutput.
    const size_t ready = more ? m_held.size() / RecordBytes * RecordBytes : m_held.size();
    if (ready == 0)
        return size;
    const bool written = WriteAll(m_held.data(), ready);
    const int systemError = errno;
    // The written part is dropped even when the write failed; errno is put back afterwards, so the
    // caller sees WriteAll's value.
    m_held.erase(0, ready);
    errno = systemError;
    return written ? size : -1;
}

void TMtIOHandlerTLS::PushHeldOutput()
{
    if (!m_ssl) {
        TMtIOHandlerSocket::PushHeldOutput();
        return;
    }
    if (m_held.empty() || !HasSocket())
        return;
    const bool written = WriteAll(m_held.data(), m_held.size());
    const int systemError = errno;
    m_held.clear();
    if (!written)
        GStack()->ThrowSocketError(WouldBlock(systemError) ? 10060 : TMtStack::ErrnoToCode(systemError));
}

void TMtIOHandlerTLS::SetSendTimeout(int timeoutMs)
{
    // The limit is kept for WriteAll's own waits, because a send on the non-blocking socket
    // returns at once instead of waiting out the socket option.
    m_sendTimeoutMs = timeoutMs;
    TMtIOHandlerSocket::SetSendTimeout(timeoutMs);
}

// --- Closing ---------------------------------------------------------------------

void TMtIOHandlerTLS::DropTLS()
{
    // The TLS goodbye when the session can still say it, without waiting for
    // the server's.
    if (m_ssl && !m_broken && HasSocket()) {
        ERR_clear_error();
        // Sends the closing alert once without waiting for the server's; the errors it leaves are
        // then cleared.
        SSL_shutdown(m_ssl.get());
        ERR_clear_error();
    }
    m_ssl.reset();
    m_held.clear();
    m_readEnd = ReadEnd();
    m_broken = false;
}

void TMtIOHandlerTLS::Release()
{
    // The TLS session ends before the socket closes, so its alert can still go out.
    DropTLS();
    TMtIOHandlerSocket::Release();
}

void TMtIOHandlerTLS::PrepareSocket()
{
    // A reused handler starts its next connection in plain mode.
    DropTLS();
    TMtIOHandlerSocket::PrepareSocket();
}
