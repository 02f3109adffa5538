/*
 * Makes the process's test certificates once, by writing a shell script into a fresh temporary
 * folder and running it with the system shell. When the folder cannot be made or any openssl
 * command fails, only Error() is set, holding the script's log. Otherwise the CA file and the
 * three identities point into that folder, which stays until the process ends.
 */
#include "TestCertificates.h"

#include <cstdlib>

namespace scripted {

namespace {

// Two CAs and three server certificates, all EC P-256 (quick to make), valid
// for two days. Run in the certificates' folder.
const char *const kScript = R"SH(
set -e
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }
ca() {
  key "$1.key"
  openssl req -x509 -new -key "$1.key" -out "$1.pem" -days 2 -subj "/CN=$2"
}
server() {
  key "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$3"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$4" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -set_serial "$5" -days 2 -extfile "$1.ext" -out "$1.crt"
  cat "$1.crt" "$2.pem" > "$1.pem"
}
ca trusted "Pellax test CA"
ca unknown "Unknown test CA"
server server trusted localhost "DNS:localhost,IP:127.0.0.1" 2
server other trusted mail.other.test "DNS:mail.other.test" 3
server stranger unknown localhost "DNS:localhost,IP:127.0.0.1" 4
)SH";

} // namespace

const TestCertificates &TestCertificates::Get()
{
    // Built on the first call only; C++ makes that first construction happen once even when
    // several threads call, and the object lasts until exit.
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    if (m_folder.Path().empty()) {
        m_error = "no folder for the test certificates";
        return;
    }
    TempDir::Write(m_folder.File("make.sh"), kScript);
    // The path goes in single quotes for the shell, and all openssl output goes to make.log, which
    // becomes the error on failure.
    const std::string command = "cd '" + m_folder.Path() + "' && sh make.sh >make.log 2>&1";
    // The script's set -e makes the first failing openssl command end it with a nonzero status.
    if (std::system(command.c_str()) != 0) {
        m_error = "openssl could not make the test certificates: " + TempDir::Read(m_folder.File("make.log"));
        return;
    }
    // Paths are filled only after the script succeeds, so after any failure they stay empty.
    m_caFile = m_folder.File("trusted.pem");
    m_server = {m_folder.File("server.pem"), m_folder.File("server.key")};
    m_otherName = {m_folder.File("other.pem"), m_folder.File("other.key")};
    m_unknownCA = {m_folder.File("stranger.pem"), m_folder.File("stranger.key")};
}

} // namespace scripted
