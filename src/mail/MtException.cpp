/*
 * Builds the message texts of the mail transport exceptions whose wording depends on constructor
 * arguments: a system error, a service name, a port range or a file name.
 */
#include "MtException.h"

#include "AsciiText.h"

namespace {

std::string StubMessage(const std::string &baseMessage, int code, const std::string &text)
{
    // Code 0 stands for no system error, so only the base text is kept; e.g. ("Send failed", 32,
    // "Broken pipe") gives "Send failed: Broken pipe".
    return code == 0 ? baseMessage : baseMessage + ": " + text;
}

} // namespace

// The base class is built before the members, so StubMessage still reads baseMessage and
// systemErrorText before they are moved into the fields.
EMtWS2StubError::EMtWS2StubError(std::string baseMessage, int systemErrorCode, std::string systemErrorText)
    : EMtException(StubMessage(baseMessage, systemErrorCode, systemErrorText)),
      m_baseMessage(std::move(baseMessage)),
      m_systemErrorCode(systemErrorCode),
      m_systemErrorText(std::move(systemErrorText))
{
}

EMtInvalidServiceName::EMtInvalidServiceName(const std::string &name)
    : EMtException(FormatText("%s is not a valid service.", name.c_str()))
{
}

EMtCanNotBindPortInRange::EMtCanNotBindPortInRange(int minPort, int maxPort)
    : EMtSocketHandleError(FormatText("Can not bind in port range (%d - %d)", minPort, maxPort))
{
}

EMtInvalidPortRange::EMtInvalidPortRange(int minPort, int maxPort)
    : EMtSocketHandleError(FormatText("Invalid Port Range (%d - %d)", minPort, maxPort))
{
}

EMtFileNotFound::EMtFileNotFound(const std::string &fileName)
    : EMtTCPConnectionError(FormatText("File \"%s\" not found", fileName.c_str()))
{
}
