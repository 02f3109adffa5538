// Throw-away certificates for TLS tests, made with the openssl command when a
// test first asks for them and removed when the process ends; no private key
// is kept anywhere else. Each server identity is a PEM chain (the server's
// certificate, then its CA's) and a key.
#pragma once

#include "TempDir.h"

#include <string>

namespace scripted {

struct TlsIdentity
{
    std::string chainFile;
    std::string keyFile;
};

class TestCertificates
{
public:
    // The process's one set; Error() says why it could not be made.
    static const TestCertificates &Get();

    const std::string &Error() const { return m_error; }
    // The CA that clients are told to trust.
    const std::string &CAFile() const { return m_caFile; }
    // For localhost and 127.0.0.1, from the trusted CA.
    const TlsIdentity &Server() const { return m_server; }
    // For mail.other.test only, from the trusted CA.
    const TlsIdentity &OtherName() const { return m_otherName; }
    // For localhost and 127.0.0.1, from a CA nobody trusts.
    const TlsIdentity &UnknownCA() const { return m_unknownCA; }

    TestCertificates(const TestCertificates &) = delete;
    TestCertificates &operator=(const TestCertificates &) = delete;

private:
    TestCertificates();

    TempDir m_folder;
    std::string m_error;
    std::string m_caFile;
    TlsIdentity m_server, m_otherName, m_unknownCA;
};

} // namespace scripted
