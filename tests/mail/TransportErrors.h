// Matchers for the transport's errors that carry a code besides the message.
#pragma once

#include "MtException.h"

#include <gmock/gmock.h>

#include <string>

// Raises EMtSocketError with this code and this message.
inline auto ThrowsSocketError(int code, const std::string &message)
{
    return ::testing::Throws<EMtSocketError>(
        ::testing::AllOf(::testing::Property("SocketErrorCode", &EMtSocketError::SocketErrorCode, code),
                         ::testing::Property("Message", &EMtSocketError::Message, message)));
}

// Raises EMtProtocolReplyError with this reply code and this message (the
// reply's text lines, each followed by CR LF).
inline auto ThrowsReplyError(int replyCode, const std::string &message)
{
    return ::testing::Throws<EMtProtocolReplyError>(
        ::testing::AllOf(::testing::Property("ReplyCode", &EMtProtocolReplyError::ReplyCode, replyCode),
                         ::testing::Property("Message", &EMtProtocolReplyError::Message, message)));
}
