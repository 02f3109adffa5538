/*
 * Carries a line-based connection over an I/O handler. Reads go through FillInputBuffer, which
 * waits and receives one chunk into m_pendingInput; ReadLine then takes lines out of that buffer.
 * Writes go straight to the handler through WriteBytes. A zero-byte receive or send sets
 * m_peerClosed, and CheckPeerClosed turns that flag into a dropped socket plus disconnect notices.
 * ReadReply sets a deadline for the whole reply, which DefaultWaitMs uses to shorten each wait.
 */
#include "MtTCPConnection.h"

#include "AsciiText.h"
#include "MtException.h"
#include "MtStack.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

// --- TMtIOHandler: the base does nothing -------------------------------------

void TMtIOHandler::ConnectPeer(const std::string &, int, const std::string &, int, int, int, int)
{
}

bool TMtIOHandler::WaitReadable(int)
{
    return false;
}

int TMtIOHandler::Receive(char *, int)
{
    return 0;
}

int TMtIOHandler::Transmit(const char *, int, bool)
{
    return 0;
}

// --- TMtTCPConnection ----------------------------------------------------------

TMtTCPConnection::TMtTCPConnection()
    : m_pendingInput([this](size_t count) { OnInputRemoved(count); })
{
}

// The socket is dropped first because DropSocket calls Release on m_ioHandler, and that handler
// must still exist.
TMtTCPConnection::~TMtTCPConnection()
{
    DropSocket();
    FreeOwnedHandler();
}

// The pending-input buffer calls this for each removal, so read work counts consumed bytes, not
// received ones.
void TMtTCPConnection::OnInputRemoved(size_t count)
{
    ReportWork(wmRead, static_cast<int64_t>(count));
}

void TMtTCPConnection::SetIOHandler(TMtIOHandler *handler)
{
    // Setting the owned handler itself keeps it owned; any other handler frees the owned one
    // first.
    if (m_ownedHandler && m_ownedHandler.get() != handler)
        FreeOwnedHandler();
    m_ioHandler = handler;
}

void TMtTCPConnection::AdoptIOHandler(std::unique_ptr<TMtIOHandler> handler)
{
    FreeOwnedHandler();
    m_ownedHandler = std::move(handler);
    m_ioHandler = m_ownedHandler.get();
}

void TMtTCPConnection::FreeOwnedHandler()
{
    if (!m_ownedHandler)
        return;
    // m_ioHandler is cleared only when it points at the owned handler, so a caller-owned handler
    // stays in use.
    if (m_ioHandler == m_ownedHandler.get())
        m_ioHandler = nullptr;
    m_ownedHandler.reset();
}

void TMtTCPConnection::NotifyDisconnected()
{
    if (OnDisconnected)
        OnDisconnected(*this);
}

void TMtTCPConnection::ResetInput()
{
    m_pendingInput.Clear();
    // Clearing the flag keeps a new connection from looking closed, and 0 makes the next write
    // apply ReadTimeout again.
    m_peerClosed = false;
    m_outputHeld = false;
    m_sendTimeoutApplied = 0;
}

bool TMtTCPConnection::CheckPeerClosed(bool raiseIfClosed, bool ignoreBuffer)
{
    bool closed = false;
    // With no handler this reports not closed. With the flag set, the first call that still finds
    // a socket drops it and notifies; later calls return true without notifying again. Raising is
    // skipped while buffered bytes remain, unless ignoreBuffer is set.
    if (m_peerClosed || m_ioHandler == nullptr) {
        if (m_ioHandler != nullptr) {
            closed = true;
            if (m_ioHandler->HasSocket()) {
                DropSocket();
                ReportStatus(hsDisconnected);
                NotifyDisconnected();
            }
        }
    } else {
        closed = !m_ioHandler->HasSocket();
    }
    if (closed && raiseIfClosed && (m_pendingInput.Size() == 0 || ignoreBuffer))
        throw EMtConnClosedGracefully();
    return closed;
}

void TMtTCPConnection::CheckGracefulClose(bool raiseIfClosed)
{
    FillInputBuffer(raiseIfClosed, 1, false);
}

bool TMtTCPConnection::IsConnected()
{
    // The close check runs first so that a pending peer-close flag drops the socket before the
    // answer.
    CheckPeerClosed(false, false);
    return m_ioHandler != nullptr && m_ioHandler->HasSocket();
}

void TMtTCPConnection::DropSocket()
{
    if (m_ioHandler == nullptr)
        return;
    // Setting m_peerClosed makes the next CheckPeerClosed report closed. Held output is forgotten
    // because it leaves with the socket.
    m_peerClosed = true;
    m_outputHeld = false;
    m_ioHandler->Release();
}

void TMtTCPConnection::CloseConnection()
{
    ReportStatus(hsDisconnecting);
    DropSocket();
    FreeOwnedHandler();
    NotifyDisconnected();
    ReportStatus(hsDisconnected);
}

int TMtTCPConnection::DefaultWaitMs() const
{
    // Example: ReadTimeout 5000 with 1200 ms left on the reply gives 1200. ReadTimeout 0 with no
    // reply deadline gives an unlimited wait.
    if (!m_replyDeadline.IsSet())
        return m_readTimeout == 0 ? MtTimeoutInfinite : m_readTimeout;
    // At the deadline the wait is a last look (0 ms): what has arrived still
    // counts, nothing more is waited for.
    const int left = m_replyDeadline.RemainingMs();
    return m_readTimeout == 0 ? left : std::min(left, m_readTimeout);
}

int TMtTCPConnection::FillInputBuffer(bool raiseIfClosed, int timeoutMs, bool raiseOnTimeout)
{
    if (timeoutMs == MtTimeoutDefault)
        timeoutMs = DefaultWaitMs();
    CheckPeerClosed(raiseIfClosed, false);
    if (!IsConnected()) {
        if (raiseIfClosed)
            throw EMtNotConnected();
        return 0;
    }
    // Lines held back must not wait for the reply that they ask for.
    if (m_outputHeld) {
        m_outputHeld = false;
        m_ioHandler->PushHeldOutput();
    }
    TMtStack &stack = *GStack();
    for (;;) {
        if (!m_ioHandler->WaitReadable(timeoutMs)) {
            if (raiseOnTimeout)
                throw EMtReadTimeout();
            return -1;
        }
        // The chunk is resized on every pass, so a changed RecvBufferSize applies to the next
        // receive.
        m_receiveChunk.SetSize(static_cast<size_t>(m_recvBufferSize));
        int count = m_ioHandler->Receive(m_receiveChunk.WritableData(), m_recvBufferSize);
        m_peerClosed = count == 0;
        // Only 10058 and 10053 reach this block; CheckSocketResult raises any other code. The
        // error is raised only when nothing is buffered. Otherwise the loop returns 0 so that
        // buffered lines can still be read.
        if (count == -1 && stack.CheckSocketResult(count, {10058, 10053})) {
            const int code = stack.LastSocketError();
            count = 0;
            DropSocket();
            if (m_pendingInput.Size() == 0)
                stack.ThrowSocketError(code);
        }
        if (count > 0) {
            char *bytes = m_receiveChunk.WritableData();
            if (m_asciiFilter)
                for (int i = 0; i < count; ++i)
                    bytes[i] = static_cast<char>(bytes[i] & 0x7F);
            m_pendingInput.Append(bytes, static_cast<size_t>(count));
        }
        CheckPeerClosed(raiseIfClosed, false);
        if (count != 0 || !IsConnected())
            return count;
    }
}

std::string TMtTCPConnection::ReadLine(const std::string &terminator, int timeoutMs, int maxLength)
{
    const std::string term = terminator.empty() ? std::string("\n") : terminator;
    if (maxLength == -1)
        maxLength = m_maxLineLength;
    const size_t limit = maxLength > 0 ? static_cast<size_t>(maxLength) : 0;
    m_readLineSplit = false;
    m_readLineTimedOut = false;
    size_t scanned = 0;
    size_t position = 0; // 1-based position of the terminator, 0 while not found
    do {
        if (m_pendingInput.Size() > 0) {
            // Resume where the last search ended; step back far enough to find
            // a terminator of several bytes that arrived in two pieces.
            const std::string_view bytes(m_pendingInput.Data(), m_pendingInput.Size());
            // Example: with terminator "\r\n" and 10 bytes already scanned, the search starts at
            // index 9, so a CR at index 9 followed by an LF that arrives later is found.
            const size_t from = scanned >= term.size() - 1 ? scanned - (term.size() - 1) : 0;
            const size_t found = bytes.find(term, from);
            position = found == std::string_view::npos ? 0 : found + 1;
            scanned = bytes.size();
        }
        bool tooLong = false;
        // position - 1 is the line's length. With a limit of 100 and the terminator at index 150,
        // the line is too long.
        if (limit != 0 && position > 0 && position - 1 > limit) {
            tooLong = true;
        } else if (position == 0) {
            // No terminator has been found, yet more than limit bytes are already buffered.
            if (limit != 0 && scanned > limit) {
                tooLong = true;
            } else {
                // ignoreBuffer makes a closed connection raise even while part of a line is
                // buffered.
                CheckPeerClosed(true, true);
                // 0 means the peer closed: the next pass raises, the unfinished
                // line is lost. -1 comes only with a limit given by the caller.
                if (FillInputBuffer(true, timeoutMs, timeoutMs == MtTimeoutDefault) == -1) {
                    m_readLineTimedOut = true;
                    return std::string();
                }
            }
        }
        if (tooLong) {
            if (m_maxLineAction == maException)
                throw EMtReadLnMaxLineLengthExceeded();
            m_readLineSplit = true;
            // A split returns exactly limit bytes and leaves the rest for the next read.
            return m_pendingInput.Take(limit);
        }
    } while (position == 0);
    // Example: buffer "250 OK\r\nX" with terminator "\n" gives position 8. Taking 8 bytes and
    // cutting one gives "250 OK\r", and the CR is then removed.
    std::string line = m_pendingInput.Take(position + term.size() - 1);
    line.resize(line.size() - term.size());
    if (term == "\n" && !line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string TMtTCPConnection::ReadNonEmptyLine(int maxTries)
{
    std::string result;
    // After maxTries empty lines the result is empty.
    for (int tries = 0; result.empty() && tries < maxTries; ++tries)
        result = TrimText(ReadLine("\n", MtTimeoutDefault, -1));
    return result;
}

void TMtTCPConnection::WriteLine(const std::string &text)
{
    WriteText(text + "\r\n");
}

void TMtTCPConnection::WriteText(const std::string &text)
{
    if (text.empty())
        return;
    WriteBytes(text.data(), static_cast<int>(text.size()));
}

void TMtTCPConnection::WriteBytes(const char *bytes, int count)
{
    if (count <= 0 || bytes == nullptr)
        return;
    CheckPeerClosed(true, true);
    if (!IsConnected())
        throw EMtNotConnected();
    TMtStack &stack = *GStack();
    // The send limit is passed to the handler only when ReadTimeout differs from the last value
    // applied.
    if (m_sendTimeoutApplied != m_readTimeout) {
        m_ioHandler->SetSendTimeout(m_readTimeout);
        m_sendTimeoutApplied = m_readTimeout;
    }
    // The flag is read once, so every chunk of this write carries the same mark. m_outputHeld then
    // tells the next read to push held output.
    const bool more = m_holdBackLines;
    int sent = 0;
    while (sent < count) {
        const int n = m_ioHandler->Transmit(bytes + sent, count - sent, more);
        // errno is saved before CheckPeerClosed can change it, and it is put back before the check
        // so that the send's own error is read.
        const int sendError = errno;
        m_peerClosed = n == 0;
        CheckPeerClosed(true, false);
        if (n == -1) {
            if (sendError == EAGAIN || sendError == EWOULDBLOCK)
                stack.ThrowSocketError(10060); // no room within the time limit
            errno = sendError;
            // 10058, 10053 and 10054 return here instead of raising, and the socket is then
            // dropped.
            stack.CheckSocketResult(n, {10058, 10053, 10054});
            // The connection is gone: release the socket, then report the
            // send's own error (not one left behind by the release).
            const int code = stack.LastSocketError();
            DropSocket();
            stack.ThrowSocketError(code);
        }
        ReportWork(wmWrite, n);
        sent += n;
    }
    m_outputHeld = more;
}

// --- Commands and replies ----------------------------------------------------

int TMtTCPConnection::SendCommand(const std::string &text, const std::vector<int> &acceptedCodes)
{
    WriteLine(text);
    return ReadReply(acceptedCodes);
}

int TMtTCPConnection::SendCommand(const std::string &text, int acceptedCode)
{
    // -1 becomes an empty list, which accepts every code.
    return SendCommand(text, acceptedCode == -1 ? std::vector<int>() : std::vector<int>{acceptedCode});
}

int TMtTCPConnection::ReadReply(const std::vector<int> &acceptedCodes)
{
    // The destructor clears the deadline on every exit, exceptions included, so later reads
    // outside a reply don't use a stale limit.
    struct DeadlineScope
    {
        TMtDeadline &deadline;
        ~DeadlineScope() { deadline = TMtDeadline(); }
    } scope{m_replyDeadline};
    m_replyDeadline = TMtDeadline::After(m_replyTimeout);
    // Each reply line is read with ReadNonEmptyLine, so blank lines are skipped and every wait is
    // cut by the reply deadline.
    m_lastReply = ParseReply(CollectReplyLines([this] { return ReadNonEmptyLine(); }));
    return CheckReply(m_lastReply.NumericCode(), acceptedCodes);
}

int TMtTCPConnection::CheckReply(int code, const std::vector<int> &acceptedCodes)
{
    // With a non-empty list, a code not in the list raises through ThrowReplyError, which can be
    // overridden.
    if (!acceptedCodes.empty() && std::find(acceptedCodes.begin(), acceptedCodes.end(), code) == acceptedCodes.end())
        ThrowReplyError();
    return code;
}

std::string TMtTCPConnection::ReplyErrorText() const
{
    return m_lastReply.ErrorText();
}

void TMtTCPConnection::ThrowReplyError()
{
    throw EMtProtocolReplyError(m_lastReply.NumericCode(), ReplyErrorText());
}
