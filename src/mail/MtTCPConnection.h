// A connection over one socket: lines written straight to the socket, lines
// read out of an input buffer, detection of a connection that the peer
// closed, and closing. Opening is TMtTCPClient's (MtTCPClient.h).
#pragma once

#include "MtBuffer.h"
#include "MtComponent.h"
#include "MtDeadline.h"
#include "MtGlobal.h"
#include "MtRFCReply.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The I/O handler that a connection reads and writes through. The base does
// nothing; TMtIOHandlerSocket works over a socket.
class TMtIOHandler : public TMtComponent
{
public:
    virtual void AcceptDone() {}
    // Closes the socket (sending shut down first), results not looked at.
    virtual void Release() {}
    virtual void ConnectPeer(const std::string &host, int port, const std::string &localIP, int localPort,
                             int localPortMin, int localPortMax, int timeoutMs);
    virtual bool HasSocket() const { return false; }
    virtual void PrepareSocket() {}
    // True when data can be read within timeoutMs (MtTimeoutInfinite: no limit).
    virtual bool WaitReadable(int timeoutMs);
    // One receive: the byte count, 0 when the peer closed, -1 on failure.
    virtual int Receive(char *buffer, int size);
    // One send: the byte count, 0 when the peer closed, -1 on failure. With
    // more set the bytes may be held back by the system until the next send
    // without it or the next PushHeldOutput.
    virtual int Transmit(const char *buffer, int size, bool more = false);
    // Sends at once whatever Transmit held back.
    virtual void PushHeldOutput() {}
    // Limits each later send to timeoutMs (0: no limit); a send that finds no
    // room in that time fails with the system's "would block" error.
    virtual void SetSendTimeout(int) {}
};

enum TMtMaxLineAction { maException, maSplit };

class TMtTCPConnection : public TMtComponent
{
public:
    TMtTCPConnection();
    ~TMtTCPConnection() override;

    // --- Settings ---
    // Limit for each wait for incoming data, 0 for none. A limit also bounds
    // each send: a peer that takes nothing for that long fails the write with
    // "Socket Error # 10060" instead of blocking it forever.
    int ReadTimeout() const { return m_readTimeout; }
    void SetReadTimeout(int ms) { m_readTimeout = ms; }
    // Limit for one whole reply (ReadReply), 0 for none: a server that
    // trickles its reply a byte at a time still ends it in this time. Each
    // wait inside the reply keeps ReadTimeout as well.
    int ReplyTimeout() const { return m_replyTimeout; }
    void SetReplyTimeout(int ms) { m_replyTimeout = ms; }
    int MaxLineLength() const { return m_maxLineLength; }
    void SetMaxLineLength(int length) { m_maxLineLength = length; }
    TMtMaxLineAction MaxLineAction() const { return m_maxLineAction; }
    void SetMaxLineAction(TMtMaxLineAction action) { m_maxLineAction = action; }
    int RecvBufferSize() const { return m_recvBufferSize; }
    // At least one byte: a receive needs room.
    void SetRecvBufferSize(int size) { m_recvBufferSize = size > 0 ? size : 1; }
    int SendBufferSize() const { return m_sendBufferSize; }
    void SetSendBufferSize(int size) { m_sendBufferSize = size; }
    bool ASCIIFilter() const { return m_asciiFilter; }
    void SetASCIIFilter(bool on) { m_asciiFilter = on; }
    TMtIOHandler *IOHandler() const { return m_ioHandler; }
    // Uses a handler that the caller owns (an owned handler is freed first).
    void SetIOHandler(TMtIOHandler *handler);
    bool OwnsHandler() const { return m_ownedHandler != nullptr; }
    std::function<void(TMtTCPConnection &sender)> OnDisconnected;

    // Holding back lines. While on, every write hands its bytes to the system
    // marked "more to come", so that a run of lines leaves in full packets
    // instead of one small packet per line. The run ends with the next write
    // made while the switch is off, and any read first sends what is held, so
    // nothing held back ever waits for a reply. Nothing is collected in our own
    // buffers: each line still goes to the socket by its own send calls.
    bool HoldBackLines() const { return m_holdBackLines; }
    void SetHoldBackLines(bool on) { m_holdBackLines = on; }

    // --- Outcome of the last ReadLine ---
    bool ReadLineSplit() const { return m_readLineSplit; }
    bool ReadLineTimedOut() const { return m_readLineTimedOut; }

    // Received bytes not yet consumed.
    TMtManagedBuffer &PendingInput() { return m_pendingInput; }

    // --- Operations ---
    virtual void NotifyDisconnected();
    virtual void ResetInput();
    virtual bool CheckPeerClosed(bool raiseIfClosed, bool ignoreBuffer);
    // A 1 ms look for a close by the peer (FillInputBuffer with that limit).
    virtual void CheckGracefulClose(bool raiseIfClosed);
    virtual bool IsConnected();
    virtual void CloseConnection();
    virtual void DropSocket();
    // Waits for data and receives one chunk into PendingInput. Returns the
    // byte count, 0 when the peer closed, -1 on a time-out without
    // raiseOnTimeout.
    virtual int FillInputBuffer(bool raiseIfClosed, int timeoutMs = MtTimeoutDefault, bool raiseOnTimeout = true);
    // One line without its terminator ("\n" when empty; a CR before an LF
    // terminator is cut too). maxLength -1 means MaxLineLength, 0 no limit.
    virtual std::string ReadLine(const std::string &terminator = "\n", int timeoutMs = MtTimeoutDefault,
                                 int maxLength = -1);
    // The next line that is not empty after trimming bytes up to space from
    // both ends; the line is returned trimmed.
    std::string ReadNonEmptyLine(int maxTries = INT_MAX);
    virtual void WriteText(const std::string &text);
    virtual void WriteLine(const std::string &text);
    void WriteBytes(const char *bytes, int count);

    // --- Commands and replies ---
    // The last reply read; every reply read overwrites it.
    const TMtRFCReply &LastReply() const { return m_lastReply; }
    // Writes text as one line, then ReadReply. Returns the reply's code.
    virtual int SendCommand(const std::string &text, const std::vector<int> &acceptedCodes);
    // The single-code form: -1 accepts any reply, any other value that code.
    int SendCommand(const std::string &text, int acceptedCode);
    // Reads one reply (one line, or several joined by "-" after the code)
    // into LastReply, then CheckReply. Returns the code.
    virtual int ReadReply(const std::vector<int> &acceptedCodes);
    // An empty list accepts every code; a code outside the list raises the
    // reply error. Returns code.
    virtual int CheckReply(int code, const std::vector<int> &acceptedCodes);
    // Raises EMtProtocolReplyError with LastReply's code and its text lines,
    // each followed by CR LF.
    [[noreturn]] virtual void ThrowReplyError();
    // Raises an exception of class E (made from a message text) with the same
    // message and no code.
    template <class E>
    [[noreturn]] void ThrowReplyError()
    {
        throw E(ReplyErrorText());
    }
    // LastReply's text lines, each followed by CR LF.
    std::string ReplyErrorText() const;

    // The most lines one reply may have; a longer reply raises EMtReplyTooLong.
    static constexpr int MaxReplyLines = MtMaxReplyLines;

protected:
    // Makes handler the connection's own handler, freed on closing.
    void AdoptIOHandler(std::unique_ptr<TMtIOHandler> handler);
    void FreeOwnedHandler();

private:
    void OnInputRemoved(size_t count);
    // The limit of a wait given as MtTimeoutDefault: ReadTimeout, cut to what
    // is left of the reply being read.
    int DefaultWaitMs() const;

    int m_readTimeout = 0;
    int m_replyTimeout = 0;
    TMtDeadline m_replyDeadline; // set while a reply is read
    int m_maxLineLength = 16384;
    TMtMaxLineAction m_maxLineAction = maException;
    int m_recvBufferSize = 32768;
    int m_sendBufferSize = 32768;
    bool m_asciiFilter = false;
    bool m_holdBackLines = false;
    bool m_outputHeld = false;
    int m_sendTimeoutApplied = 0;

    std::unique_ptr<TMtIOHandler> m_ownedHandler;
    TMtIOHandler *m_ioHandler = nullptr;

    TMtManagedBuffer m_pendingInput;
    TMtSimpleBuffer m_receiveChunk;
    bool m_peerClosed = false;
    bool m_readLineSplit = false;
    bool m_readLineTimedOut = false;
    TMtRFCReply m_lastReply;
};
