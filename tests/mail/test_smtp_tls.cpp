// SMTP sessions over TLS against scripted loopback servers that speak TLS
// with throw-away certificates: the checks of the server's certificate, peers
// that do not speak TLS where it is expected, the time limits during the
// handshake and over TLS, and a mail's text leaving in few TLS records. The
// dialogues of STARTTLS are in test_smtp_session.cpp.
#include "MsgTestSupport.h"
#include "MtException.h"
#include "MtSMTP.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "TestCertificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace scripted;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

namespace {

using Lines = std::vector<std::string>;

const TestCertificates &Certificates()
{
    const TestCertificates &certificates = TestCertificates::Get();
    EXPECT_EQ(certificates.Error(), "");
    return certificates;
}

// A client for TLS from the first byte that trusts the test CA. Its read
// limit keeps a test whose client went wrong from waiting without end.
void TlsClient(TMtSMTP &smtp, const std::string &host, int port)
{
    smtp.SetReadTimeout(4000);
    smtp.SetHost(host);
    smtp.SetPort(port);
    smtp.SetHeloName("client.test");
    smtp.SetSecurity(secTLS);
    smtp.SetCAFile(Certificates().CAFile());
}

long long MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

const Lines kGreeting = {"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250 mail.test", "C: QUIT"};

// The server's certificate as the checks see it: the failure names OpenSSL's
// reason; with the checks off any certificate will do.
TEST(SmtpTlsCertificate, TheChainAndTheNameAreChecked)
{
    const TestCertificates &certificates = Certificates();
    const struct {
        const char *name;
        TlsIdentity identity;
        std::string host;
        bool verify;
        std::string caFile; // "-": the test CA
        std::string error;  // "" for a session that opens
    } cases[] = {
        {"trusted_ca_dns_name", certificates.Server(), "localhost", true, "-", ""},
        {"trusted_ca_ip_address", certificates.Server(), "127.0.0.1", true, "-", ""},
        {"unknown_ca", certificates.UnknownCA(), "localhost", true, "-",
         "certificate verify failed: self-signed certificate in certificate chain"},
        {"test_ca_not_in_the_system_store", certificates.Server(), "localhost", true, "",
         "certificate verify failed: self-signed certificate in certificate chain"},
        {"other_dns_name", certificates.OtherName(), "localhost", true, "-",
         "certificate verify failed: hostname mismatch"},
        {"other_ip_address", certificates.OtherName(), "127.0.0.1", true, "-",
         "certificate verify failed: IP address mismatch"},
        {"unknown_ca_not_checked", certificates.UnknownCA(), "localhost", false, "-", ""},
        {"other_name_not_checked", certificates.OtherName(), "127.0.0.1", false, "-", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> script{TLS()};
        if (c.error.empty())
            script = script + Dialogue(kGreeting);
        script.push_back(WaitForClose(2000));
        ScriptedServer server(script, c.identity);
        TMtSMTP smtp;
        TlsClient(smtp, c.host, server.Port());
        smtp.SetVerifyCertificate(c.verify);
        smtp.SetCAFile(c.caFile == "-" ? certificates.CAFile() : c.caFile);
        if (c.error.empty()) {
            smtp.OpenConnection(1000);
            EXPECT_TRUE(smtp.TLSActive());
            smtp.CloseConnection();
        } else {
            EXPECT_THAT([&] { smtp.OpenConnection(1000); }, ThrowsMessage<EMtTLSError>(c.error));
        }
        EXPECT_FALSE(smtp.IsConnected());
        EXPECT_FALSE(smtp.TLSActive());
        EXPECT_EQ(server.Finish(), "");
        // No "QUIT" after a failed handshake.
        EXPECT_EQ(server.Received(), c.error.empty() ? ClientText(kGreeting) : "");
    }
}

// A session closed with "QUIT" leaves its TLS session for the next handshake
// with the same server, which then resumes it; other checks start afresh.
TEST(SmtpTlsCertificate, TheNextSessionWithTheServerResumesTheLast)
{
    const Lines dialogue = {"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250 mail.test", "C: QUIT"};
    ScriptedServer server(std::vector<Step>{TLS()} + Dialogue(dialogue) + std::vector<Step>{WaitForClose(2000)},
                          Certificates().Server(), 4);
    TMtSMTP smtp;
    TlsClient(smtp, "localhost", server.Port());
    const struct {
        const char *name;
        std::function<void()> before;
        bool resumed;
    } sessions[] = {
        {"first", [] {}, false},
        {"second", [] {}, true},
        {"other_ca_file", [&] { smtp.SetCAFile(Certificates().CAFile() + "-copy"); }, false},
        {"after_that", [] {}, true},
    };
    TempDir::Write(Certificates().CAFile() + "-copy", TempDir::Read(Certificates().CAFile()));
    for (const auto &session : sessions) {
        SCOPED_TRACE(session.name);
        session.before();
        smtp.OpenConnection(1000);
        EXPECT_EQ(smtp.TLSResumed(), session.resumed);
        smtp.CloseConnection();
    }
    EXPECT_EQ(server.Finish(), "");
}

TEST(SmtpTlsCertificate, ACAFileThatCannotBeLoadedFailsEverySession)
{
    ScriptedServer server({WaitForClose(2000)});
    TMtSMTP smtp;
    TlsClient(smtp, "127.0.0.1", server.Port());
    smtp.SetCAFile("/nonexistent/ca.pem");
    EXPECT_THAT([&] { smtp.OpenConnection(1000); },
                ThrowsMessage<EMtTLSError>(StartsWith("the CA file /nonexistent/ca.pem cannot be loaded: ")));
    EXPECT_FALSE(smtp.IsConnected());
}

// Peers that do not finish a handshake: each fails the opening, within the
// limits where the peer says nothing, and leaves the connection closed.
TEST(SmtpTlsHandshake, PeersThatDoNotSpeakTlsFailWithinTheLimits)
{
    // A peer that fails the handshake by itself does so at once, well within
    // the read limit of 4 s.
    const struct {
        const char *name;
        std::vector<Step> script;
        int readTimeout, replyTimeout;
        std::string error;
    } cases[] = {
        {"plain_text_greeting", {Send("220 mail.test ESMTP plain\r\n"), WaitForClose(3000)}, 4000, 0,
         "handshake failed: wrong version number"},
        {"silent_peer_each_wait", {Wait(5000)}, 300, 0, "handshake failed: timed out"},
        {"silent_peer_whole_handshake", {Wait(5000)}, 0, 300, "handshake failed: timed out"},
        {"closes_during_the_handshake", {Wait(100), Close()}, 4000, 0,
         "handshake failed: the server closed the connection"},
        {"resets_during_the_handshake", {Wait(100), Reset()}, 4000, 0,
         "handshake failed: Connection reset by peer."},
        {"garbage_for_a_server_hello", {Wait(100), Send(std::string(64, '\x16')), WaitForClose(3000)}, 4000, 0,
         "handshake failed: wrong version number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        TMtSMTP smtp;
        TlsClient(smtp, "127.0.0.1", server.Port());
        smtp.SetReadTimeout(c.readTimeout);
        smtp.SetReplyTimeout(c.replyTimeout);
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        try {
            smtp.OpenConnection(1000);
        } catch (const EMtTLSError &e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_LT(MsSince(start), 2500);
        EXPECT_FALSE(smtp.IsConnected());
        EXPECT_EQ(server.Received().find("QUIT"), std::string::npos);
    }
}

// The connect itself keeps its limit when the session is to speak TLS.
TEST(SmtpTlsHandshake, TheConnectLimitHoldsBeforeTheHandshake)
{
    FullListener listener;
    TMtSMTP smtp;
    TlsClient(smtp, "127.0.0.1", listener.Port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT([&] { smtp.OpenConnection(300); }, ThrowsMessage<EMtConnectTimeout>("Connect timed out."));
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_FALSE(smtp.IsConnected());
}

// A server that answers STARTTLS and then says nothing more is bounded too.
TEST(SmtpTlsHandshake, SilenceAfterTheAnswerToStartTlsEndsAtTheLimit)
{
    ScriptedServer server(Dialogue({"S: 220 mail.test", "C: EHLO client.test", "S: 250 STARTTLS", "C: STARTTLS",
                                    "S: 220 go ahead"}) +
                          std::vector<Step>{Wait(5000)});
    TMtSMTP smtp;
    TlsClient(smtp, "127.0.0.1", server.Port());
    smtp.SetSecurity(secStartTLS);
    smtp.SetReadTimeout(300);
    smtp.SetReplyTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT([&] { smtp.OpenConnection(1000); }, ThrowsMessage<EMtTLSError>("handshake failed: timed out"));
    EXPECT_LT(MsSince(start), 2500);
    EXPECT_FALSE(smtp.IsConnected());
}

// Bytes that TLS has decrypted but the connection has not taken yet are read
// without waiting for the socket: with a receive of 4 bytes the greeting
// comes in many pieces out of one record, and the socket stays quiet.
TEST(SmtpTlsReading, DecryptedBytesAreReadWithoutWaitingForTheSocket)
{
    const Lines dialogue = {"S: 220-mail.test ESMTP greets you with a long first line",
                            "S: 220 and a second one",
                            "C: EHLO client.test",
                            "S: 250-mail.test",
                            "S: 250 AUTH PLAIN LOGIN",
                            "C: QUIT"};
    std::vector<Step> script{TLS(), Send("220-mail.test ESMTP greets you with a long first line\r\n"
                                         "220 and a second one\r\n")};
    script = script + Dialogue(Lines(dialogue.begin() + 2, dialogue.end()));
    script.push_back(WaitForClose(3000));
    ScriptedServer server(script, Certificates().Server());
    TMtSMTP smtp;
    TlsClient(smtp, "127.0.0.1", server.Port());
    smtp.SetRecvBufferSize(4);
    smtp.SetReadTimeout(2000);
    const auto start = std::chrono::steady_clock::now();
    smtp.OpenConnection(1000);
    EXPECT_LT(MsSince(start), 1500) << "a wait for the socket while decrypted bytes were there";
    EXPECT_EQ(smtp.AnnouncedAuthMechanisms(), (Lines{"PLAIN", "LOGIN"}));
    smtp.CloseConnection();
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Received(), ClientText(dialogue));
}

// The TLS records in the bytes a client sent: type and length of each, the
// plain text before the first one skipped.
struct Records
{
    int count = 0;
    size_t largest = 0;
};
Records CountRecords(const std::string &wire)
{
    Records records;
    for (size_t at = 0; at + 5 <= wire.size();) {
        const size_t length = (static_cast<unsigned char>(wire[at + 3]) << 8) | static_cast<unsigned char>(wire[at + 4]);
        ++records.count;
        records.largest = std::max(records.largest, length);
        at += 5 + length;
    }
    return records;
}

// A 1 MB mail over TLS arrives whole, its text in full records: about one
// record a 16 KB, not one a line; a server that takes nothing fails the
// write within the limit.
TEST(SmtpTlsWriting, AMegabyteMailLeavesInFullRecords)
{
    TMtMessage message;
    message.From.SetAddress("pellax@example.com");
    message.Recipients.SetAddressesText("ivan@example.org");
    std::string body;
    for (int i = 0; body.size() < 1024 * 1024; ++i)
        body += "<p>line " + std::to_string(i) + " of a long mail</p>\r\n";
    message.SetBodyText(body);
    ScriptedServer server(std::vector<Step>{TLS()} +
                              Dialogue({"S: 220 mail.test", "C: EHLO client.test", "S: 250 mail.test", "C: RSET",
                                        "S: 250 ok", "C: MAIL FROM:<pellax@example.com>", "S: 250 ok",
                                        "C: RCPT TO:<ivan@example.org>", "S: 250 ok", "C: DATA", "S: 354 go on"}) +
                              std::vector<Step>{SkipTo("."), Send("250 queued\r\n"), Expect("QUIT"), WaitForClose(3000)},
                          Certificates().Server());
    TMtSMTP smtp;
    TlsClient(smtp, "127.0.0.1", server.Port());
    smtp.SetReadTimeout(5000);
    smtp.OpenConnection(1000);
    smtp.Submit(message);
    smtp.CloseConnection();
    EXPECT_EQ(server.Finish(), "");

    const std::string received = server.Received();
    EXPECT_THAT(received, HasSubstr("\r\n<p>line 0 of a long mail</p>\r\n"));
    const size_t text = received.find("DATA\r\n");
    ASSERT_NE(text, std::string::npos);
    const Records records = CountRecords(server.Wire());
    const int commands = 7; // EHLO, RSET, MAIL, RCPT, DATA, ".", QUIT
    const int handshake = 2;
    EXPECT_LE(records.count, handshake + commands + static_cast<int>((received.size() - text) / 16384) + 2);
    EXPECT_GE(records.largest, 16384u);
}

TEST(SmtpTlsWriting, AServerThatNeverReadsFailsTheWriteWithinTheLimit)
{
    ScriptedServer server(std::vector<Step>{TLS()} + Dialogue({"S: 220 mail.test", "C: EHLO client.test",
                                                               "S: 250 mail.test"}) +
                              std::vector<Step>{Wait(20000)},
                          Certificates().Server());
    TMtSMTP smtp;
    TlsClient(smtp, "127.0.0.1", server.Port());
    smtp.SetReadTimeout(300);
    smtp.OpenConnection(1000);
    const std::string line(65536, 'z');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(
        [&] {
            for (int i = 0; i < 100000; ++i)
                smtp.WriteLine(line);
        },
        ThrowsMessage<EMtSocketError>("Socket Error # 10060\r\nConnection timed out."));
    EXPECT_LT(MsSince(start), 5000);
}

} // namespace
