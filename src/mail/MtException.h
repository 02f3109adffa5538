// The exceptions of the mail transport. Every one of them derives from
// EMtException; the message texts are part of the interface.
#pragma once

#include "SysException.h"

#include <string>

class EMtException : public Exception
{
public:
    using Exception::Exception;
};

// --- The socket stack -------------------------------------------------------

class EMtInvalidSocket : public EMtException
{
public:
    EMtInvalidSocket() : EMtException("Cannot allocate socket.") {}
};

// "Socket Error # %d\r\n%s" with the code and its text from the stack.
class EMtSocketError : public EMtException
{
public:
    EMtSocketError(int code, std::string message) : EMtException(std::move(message)), m_code(code) {}
    int SocketErrorCode() const noexcept { return m_code; }

private:
    int m_code;
};

// A failure of the sockets library binding. The message is BaseMessage alone
// when SystemErrorCode is 0, else BaseMessage + ": " + SystemErrorText.
class EMtWS2StubError : public EMtException
{
public:
    EMtWS2StubError(std::string baseMessage, int systemErrorCode, std::string systemErrorText);
    const std::string &BaseMessage() const noexcept { return m_baseMessage; }
    int SystemErrorCode() const noexcept { return m_systemErrorCode; }
    const std::string &SystemErrorText() const noexcept { return m_systemErrorText; }

private:
    std::string m_baseMessage;
    int m_systemErrorCode;
    std::string m_systemErrorText;
};

class EMtStackError : public EMtException
{
public:
    using EMtException::EMtException;
};

class EMtStackInitializationFailed : public EMtStackError
{
public:
    EMtStackInitializationFailed() : EMtStackError("Winsock Initialization Error.") {}
};

class EMtStackSetSizeExceeded : public EMtStackError
{
public:
    EMtStackSetSizeExceeded() : EMtStackError("Set Size Exceeded.") {}
};

class EMtInvalidServiceName : public EMtException
{
public:
    explicit EMtInvalidServiceName(const std::string &name);
};

// --- Connections ------------------------------------------------------------

class EMtSilentException : public EMtException
{
public:
    using EMtException::EMtException;
};

class EMtConnClosedGracefully : public EMtSilentException
{
public:
    EMtConnClosedGracefully() : EMtSilentException("Connection Closed Gracefully.") {}
};

class EMtAlreadyConnected : public EMtException
{
public:
    EMtAlreadyConnected() : EMtException("Already connected.") {}
};

class EMtClosedSocket : public EMtException
{
public:
    EMtClosedSocket() : EMtException("Disconnected.") {}
};

class EMtReadTimeout : public EMtException
{
public:
    EMtReadTimeout() : EMtException("Read Timeout") {}
};

class EMtReadLnMaxLineLengthExceeded : public EMtException
{
public:
    EMtReadLnMaxLineLengthExceeded() : EMtException("Max line length exceeded.") {}
};

class EMtConnectTimeout : public EMtException
{
public:
    EMtConnectTimeout() : EMtException("Connect timed out.") {}
};

// Carries the message of the error that a connect with a time limit raised.
class EMtConnectException : public EMtException
{
public:
    using EMtException::EMtException;
};

class EMtSocketHandleError : public EMtException
{
public:
    using EMtException::EMtException;
};

class EMtCouldNotBindSocket : public EMtSocketHandleError
{
public:
    EMtCouldNotBindSocket()
        : EMtSocketHandleError("Could not bind socket. Address and port are already in use.") {}
};

class EMtCanNotBindPortInRange : public EMtSocketHandleError
{
public:
    EMtCanNotBindPortInRange(int minPort, int maxPort);
};

class EMtInvalidPortRange : public EMtSocketHandleError
{
public:
    EMtInvalidPortRange(int minPort, int maxPort);
};

class EMtTCPConnectionError : public EMtException
{
public:
    using EMtException::EMtException;
};

class EMtNotConnected : public EMtTCPConnectionError
{
public:
    EMtNotConnected() : EMtTCPConnectionError("Not Connected") {}
};

class EMtNotEnoughDataInBuffer : public EMtTCPConnectionError
{
public:
    EMtNotEnoughDataInBuffer() : EMtTCPConnectionError("Not enough data in buffer.") {}
};

class EMtNoDataToRead : public EMtTCPConnectionError
{
public:
    EMtNoDataToRead() : EMtTCPConnectionError("No data to read.") {}
};

class EMtFileNotFound : public EMtTCPConnectionError
{
public:
    explicit EMtFileNotFound(const std::string &fileName);
};

class EMtObjectTypeNotSupported : public EMtTCPConnectionError
{
public:
    EMtObjectTypeNotSupported() : EMtTCPConnectionError("Object type not supported.") {}
};

// --- Replies -----------------------------------------------------------------

// A server reply outside the accepted codes. The message is the reply's text
// lines, each followed by CR LF.
class EMtProtocolReplyError : public EMtException
{
public:
    EMtProtocolReplyError(int replyCode, std::string message)
        : EMtException(std::move(message)), m_replyCode(replyCode) {}
    int ReplyCode() const noexcept { return m_replyCode; }

private:
    int m_replyCode;
};

// A reply that goes on for more lines than any server writes
// (TMtTCPConnection::MaxReplyLines): a server that never ends its
// continuation lines cannot make the client collect without end.
class EMtReplyTooLong : public EMtException
{
public:
    EMtReplyTooLong() : EMtException("Reply too long.") {}
};

// --- TLS ---------------------------------------------------------------------

// A failure of TLS: a handshake that fails or runs out of time, a server
// certificate that is not trusted or names another host, a server that does
// not offer STARTTLS, a CA file that cannot be loaded. The message says what
// failed in the words a mail administrator knows, with the TLS library's own
// reason ("certificate verify failed: hostname mismatch").
class EMtTLSError : public EMtException
{
public:
    using EMtException::EMtException;
};
