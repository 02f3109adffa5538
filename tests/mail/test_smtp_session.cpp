// The SMTP session against scripted servers on loopback: opening with the
// greeting and EHLO or HELO, STARTTLS and TLS from the first byte,
// authentication, the mail transaction, closing, and servers that answer
// unexpectedly or not at all as they should.
#include "ClientOnServer.h"
#include "MsgTestSupport.h"
#include "MtException.h"
#include "MtSMTP.h"
#include "MtStack.h"
#include "ScriptedServer.h"
#include "TestCertificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace scripted;
using ::testing::ThrowsMessage;

namespace {

using Lines = std::vector<std::string>;

// The message of every row: one sender, one recipient unless a row changes
// it, a fixed date, and a body whose second line begins with a dot.
void StandardMessage(TMtMessage &message)
{
    // Every row's envelope and header lines come from this sender and recipient: MAIL FROM and the
    // From header from the first, RCPT TO and the To header from the second, unless a row's setup
    // replaces them.
    message.From.SetAddress("pellax@example.com");
    message.Recipients.SetAddressesText("ivan@example.org");
    message.Subject = "Test";
    // The time fields are fixed so the Date header is known in advance; the expected Date line in
    // MessageText holds only because the test runs under the UTC0 zone it sets before sending.
    message.Date = TMtDateTime{2024, 3, 1, 9, 5, 3};
    // The body's second line starts with a dot, so the client must double that dot, giving "..two"
    // on the wire; a lone dot there would end the DATA phase early.
    message.SetBodyText("<p>one</p>\r\n.two");
}

// The message text of StandardMessage as the server reads it, after "DATA".
Lines MessageText(const Lines &recipientLines = {"C: To: ivan@example.org"}, const Lines &extra = {})
{
    // The lines follow the client's order: From, Subject, the recipient header lines, Date and the
    // two fixed headers, then any extra headers, a blank line before the body, the body, and the
    // single dot that ends DATA. Because extra comes after the fixed headers, the mail-agent row
    // can check that X-Mailer comes last.
    return Lines{"C: From: pellax@example.com", "C: Subject: Test"} + recipientLines +
           Lines{"C: Date: Fri, 1 Mar 2024 09:05:03 +0000", "C: X-Priority: 3", "C: X-Library: Dorvik Mail 1.00"} +
           extra + Lines{"C: ", "C: <p>one</p>", "C: ..two", "C: ."};
}

// The EHLO answer is one line with no keywords, so sessions that open this way announce no AUTH
// mechanism and no STARTTLS.
const Lines kOpen = {"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250 mail.test"};
// Each transaction begins with RSET. Rows that authenticate take this list from its third entry
// on, because their AUTH exchange sits between the RSET pair and MAIL FROM. The list stops at 354,
// where the message text begins.
const Lines kTransaction = {"C: RSET", "S: 250 ok", "C: MAIL FROM:<pellax@example.com>", "S: 250 ok",
                            "C: RCPT TO:<ivan@example.org>", "S: 250 ok", "C: DATA", "S: 354 go on"};
const Lines kAccepted = {"S: 250 queued"};
// QUIT has no server line: the client closes without reading an answer.
const Lines kQuit = {"C: QUIT"};
// Each credential goes out on its own line, answering one 334 prompt, and 235 ends the exchange;
// the encoded texts are compared as they stand.
const Lines kLoginExchange = {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: dXNlcg==", "S: 334 UGFzc3dvcmQ6",
                              "C: c2VjcmV0", "S: 235 welcome"};

// A client that protects the session as asked, trusts the test CA and
// authenticates with LOGIN, or PLAIN when LOGIN is not offered.
std::function<void(TMtSMTP &, TMtMessage &)> Secured(TMtSecurity security)
{
    // The security level is captured by value, so the returned function keeps it after Secured
    // returns; the message argument is not used.
    return [security](TMtSMTP &smtp, TMtMessage &) {
        smtp.SetSecurity(security);
        smtp.SetCAFile(TestCertificates::Get().CAFile());
        smtp.SetUsername("user");
        smtp.SetPassword("secret");
        // The combined type lets one helper serve servers that announce both mechanisms, where
        // LOGIN is sent, and servers that announce only PLAIN, where PLAIN is sent.
        smtp.SetAuthenticationType(atLoginOrPlain);
    };
}

// The rows use positional aggregate initialisation, so the order of these fields is part of every
// row; trailing fields keep their defaults when a row leaves them out.
struct SessionCase
{
    const char *name;
    Lines dialogue;
    // Zero submits tests only the opening and the QUIT of closing.
    int submits = 1;                                         // Submit calls after opening
    std::function<void(TMtSMTP &, TMtMessage &)> setup = {}; // settings beyond the standard
    std::string error = "";                                  // message of the error raised, "" for none
    int replyCode = -1;                                      // ReplyCode of a reply error, -1 when none
    bool openAfter = false;                                  // the session is still open after the error
    // The list AnnouncedAuthMechanisms must return, in the order the EHLO reply names them and
    // without repeats: "AUTH LOGIN PLAIN" followed by "AUTH=LOGIN" gives LOGIN, PLAIN. After
    // STARTTLS only the second EHLO's list counts.
    Lines mechanisms = {};
    // When this is false, the server waits for the client to close and the whole row checks that
    // the client does close.
    bool serverCloses = false; // the server closes after its last line instead of waiting for the client
};

// GoogleTest prints a failing parameter with this overload; printing only the name keeps the
// reports short and names the row.
void PrintTo(const SessionCase &c, std::ostream *os)
{
    *os << c.name;
}

class SmtpDialogue : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SmtpDialogue, ClientSaysExactlyTheScriptedLines)
{
    // Every check below compares against this one row; nothing is shared between rows except the
    // helpers' constant lists.
    const SessionCase &c = GetParam();
    ScopedTimeZone zone("UTC0");
    std::vector<Step> script = Dialogue(c.dialogue);
    // The last step depends on the row: Close for a server that drops the connection mid-reply,
    // otherwise a bounded wait for the client's close.
    script.push_back(c.serverCloses ? Close() : WaitForClose(2000));
    // Where kTlsLine appears marks where TLS starts: first in the dialogue for TLS from the first
    // byte, after "220 go ahead" for STARTTLS.
    const auto tls = std::find(c.dialogue.begin(), c.dialogue.end(), kTlsLine);
    // Only one of the two servers is made: a row with a TLS line needs a server holding the test
    // certificate, and any other row gets a plain one.
    const std::unique_ptr<ScriptedServer> tlsServer =
        tls == c.dialogue.end() ? nullptr : std::make_unique<ScriptedServer>(script, TestCertificates::Get().Server());
    const std::unique_ptr<ScriptedServer> plainServer =
        tlsServer ? nullptr : std::make_unique<ScriptedServer>(script);
    // The reference keeps the checks below the same whichever server the row made.
    ScriptedServer &server = tlsServer ? *tlsServer : *plainServer;

    TMtSMTP smtp;
    smtp.SetHeloName("client.test");
    TMtMessage message;
    StandardMessage(message);
    // Setup runs after StandardMessage, so a row can replace or clear the standard recipients.
    if (c.setup)
        c.setup(smtp, message);

    std::string error;
    int replyCode = -1;
    // Rows differ in whether and where the session fails, and the reply text
    // may hold NUL bytes, which what() would cut: the error is caught here
    // and compared whole.
    try {
        // Depending on the row, the error may arise in the opening (greeting, EHLO, STARTTLS) or
        // in a Submit, where the RSET, the single AUTH of the session and the transaction happen.
        OpenOn(smtp, server);
        for (int i = 0; i < c.submits; ++i)
            smtp.Submit(message);
    } catch (const EMtProtocolReplyError &e) {
        error = e.Message();
        replyCode = e.ReplyCode();
    } catch (const EMtException &e) {
        error = e.Message();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(replyCode, c.replyCode);
    // The connection state is checked only after an error, because a row that succeeds is closed
    // just below anyway.
    if (!c.error.empty()) {
        EXPECT_EQ(smtp.IsConnected(), c.openAfter);
    }
    // The announced mechanisms are checked even after an error, so the EHLO parsing is shown to
    // hold up to the point of failure.
    EXPECT_EQ(smtp.AnnouncedAuthMechanisms(), c.mechanisms);
    // A dropped session is not closed again, since closing would try to send QUIT on a dead
    // socket.
    if (smtp.IsConnected())
        smtp.CloseConnection();
    EXPECT_FALSE(smtp.IsConnected());
    // Authentication belongs to one session: closing must clear it.
    EXPECT_FALSE(smtp.Authenticated());

    // An empty result means the server ran its whole script without a mismatch. The bytes received
    // must equal the client's dialogue lines, each sent as written.
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Received(), ClientText(c.dialogue));
    // What the client says only after the switch to TLS never crosses the
    // network in plain text.
    if (tls != c.dialogue.end()) {
        // The raw bytes of the connection; they are searched only for rows that switch to TLS.
        const std::string wire = server.Wire();
        for (auto line = tls; line != c.dialogue.end(); ++line) {
            // Only client lines of at least seven characters are checked, since shorter texts such
            // as "." could turn up in encrypted bytes by chance; "C: RSET" is checked for "RSET".
            // Lines also said before the switch, such as the repeated EHLO, are skipped because
            // they legitimately appear in plain text.
            if (line->rfind("C: ", 0) == 0 && line->size() >= 7 &&
                std::find(c.dialogue.begin(), tls, *line) == tls) {
                // The "C: " prefix is dropped so the search looks for the command text as the
                // client wrote it.
                EXPECT_EQ(wire.find(line->substr(3)), std::string::npos) << *line;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Session, SmtpDialogue,
    ::testing::Values(
        SessionCase{"one_mail", kOpen + kTransaction + MessageText() + kAccepted + kQuit},
        SessionCase{"greeting_554_quits_and_closes", {"S: 554 no service here", "C: QUIT"}, 0, {},
                    "no service here\r\n", 554},
        SessionCase{"greeting_554_of_two_lines",
                    {"S: 554-no service here", "S: 554 come back later", "C: QUIT"}, 0, {},
                    "no service here\r\ncome back later\r\n", 554},
        SessionCase{"ehlo_502_falls_back_to_helo",
                    Lines{"S: 220 old.test", "C: EHLO client.test", "S: 502 unknown", "C: HELO client.test",
                     "S: 250 old.test"} + kQuit, 0},
        SessionCase{"helo_refused", {"S: 220 old.test", "C: EHLO client.test", "S: 502 unknown",
                                     "C: HELO client.test", "S: 501 bad name", "C: QUIT"}, 0, {},
                    "bad name\r\n", 501},
        SessionCase{"ehlo_off_sends_helo_only",
                    Lines{"S: 220 mail.test", "C: HELO client.test", "S: 250 mail.test"} + kQuit, 0,
                    [](TMtSMTP &smtp, TMtMessage &) { smtp.SetUseEhlo(false); }},
        SessionCase{"ehlo_code_no_number_falls_back_to_helo",
                    Lines{"S: 220 mail.test", "C: EHLO client.test", "S: abc what", "C: HELO client.test",
                     "S: 250 mail.test"} + kQuit, 0},
        SessionCase{"four_line_ehlo_gives_login_and_plain",
                    Lines{"S: 220 mail.test", "C: EHLO client.test", "S: 250-mail.test greets client.test",
                     "S: 250-AUTH LOGIN PLAIN", "S: 250-AUTH=LOGIN", "S: 250 SIZE"} + kQuit, 0, {}, "", -1, false,
                    {"LOGIN", "PLAIN"}},
        SessionCase{"blank_lines_and_spaces_around_replies",
                    Lines{"S: ", "S:    ", "S:   220 mail.test  ", "C: EHLO client.test", "S: \t",
                     "S:  250 mail.test "} + kQuit, 0},
        SessionCase{"rset_500_is_ignored",
                    kOpen + Lines{"C: RSET", "S: 500 what?", "C: MAIL FROM:<pellax@example.com>", "S: 250 ok",
                                  "C: RCPT TO:<ivan@example.org>", "S: 250 ok", "C: DATA", "S: 354 go on"} +
                        MessageText() + kAccepted + kQuit},
        SessionCase{"no_auth_when_type_is_none",
                    Lines{"S: 220 mail.test", "C: EHLO client.test", "S: 250-mail.test", "S: 250 AUTH LOGIN"} +
                        kTransaction + MessageText() + kAccepted + kQuit,
                    1, [](TMtSMTP &smtp, TMtMessage &) {
                        // A username and password alone do not authenticate: with the type left at
                        // atNone, the announced LOGIN goes unused.
                        smtp.SetUsername("user");
                        smtp.SetPassword("secret");
                    },
                    "", -1, false, {"LOGIN"}},
        SessionCase{"auth_login_once_per_session",
                    Lines{"S: 220 mail.test", "C: EHLO client.test", "S: 250-mail.test", "S: 250 AUTH PLAIN LOGIN",
                     "C: RSET", "S: 250 ok", "C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: dXNlcg==",
                     "S: 334 UGFzc3dvcmQ6", "C: c2VjcmV0", "S: 235 welcome"} +
                        Lines(kTransaction.begin() + 2, kTransaction.end()) + MessageText() + kAccepted +
                        kTransaction + MessageText() + kAccepted + kQuit,
                    2, [](TMtSMTP &smtp, TMtMessage &) {
                        // With LOGIN chosen and both mechanisms announced, AUTH LOGIN is sent in
                        // the first Submit only; the second Submit goes from RSET straight to MAIL
                        // FROM.
                        smtp.SetUsername("user");
                        smtp.SetPassword("secret");
                        smtp.SetAuthenticationType(atLogin);
                    },
                    "", -1, false, {"PLAIN", "LOGIN"}},
        SessionCase{"auth_login_refused",
                    Lines{"S: 220 mail.test", "C: EHLO client.test", "S: 250 AUTH LOGIN", "C: RSET", "S: 250 ok",
                     "C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: dXNlcg==", "S: 334 UGFzc3dvcmQ6", "C: c2VjcmV0",
                     "S: 535 authentication failed"} + kQuit,
                    1, [](TMtSMTP &smtp, TMtMessage &) {
                        // A 535 reply to the password fails the Submit but leaves the session
                        // open, as openAfter says.
                        smtp.SetUsername("user");
                        smtp.SetPassword("secret");
                        smtp.SetAuthenticationType(atLogin);
                    },
                    "authentication failed\r\n", 535, true, {"LOGIN"}},
        SessionCase{"login_not_announced_sends_no_auth",
                    Lines{"S: 220 mail.test", "C: EHLO client.test", "S: 250-mail.test", "S: 250 AUTH PLAIN"} +
                        kTransaction + MessageText() + kAccepted + kQuit,
                    1, [](TMtSMTP &smtp, TMtMessage &) { smtp.SetAuthenticationType(atLogin); }, "", -1, false,
                    {"PLAIN"}},
        SessionCase{"recipients_in_order_to_to_cc_bcc",
                    kOpen + Lines{"C: RSET", "S: 250 ok", "C: MAIL FROM:<pellax@example.com>", "S: 250 ok",
                                  "C: RCPT TO:<a@example.org>", "S: 250 ok", "C: RCPT TO:<b@example.org>",
                                  "S: 251 will forward", "C: RCPT TO:<c@example.org>", "S: 250 ok",
                                  "C: RCPT TO:<d@example.org>", "S: 250 ok", "C: DATA", "S: 354 go on"} +
                        MessageText({"C: To: a@example.org, b@example.org", "C: Cc: c@example.org"}) + kAccepted +
                        kQuit,
                    1, [](TMtSMTP &, TMtMessage &message) {
                        // RCPT commands follow To, then Cc, then Bcc. A 251 answer is accepted
                        // like 250. The Bcc address gets a RCPT but no header line.
                        message.Recipients.SetAddressesText("a@example.org, b@example.org");
                        message.CCList.SetAddressesText("c@example.org");
                        message.BccList.SetAddressesText("d@example.org");
                    }},
        SessionCase{"second_rcpt_550_stops_before_data",
                    kOpen + Lines{"C: RSET", "S: 250 ok", "C: MAIL FROM:<pellax@example.com>", "S: 250 ok",
                                  "C: RCPT TO:<a@example.org>", "S: 250 ok", "C: RCPT TO:<b@example.org>",
                                  "S: 550 No such user"} + kQuit,
                    1, [](TMtSMTP &, TMtMessage &message) {
                        // Three recipients are set, but the 550 on the second stops the
                        // transaction: the third gets no RCPT and no DATA is sent.
                        message.Recipients.SetAddressesText("a@example.org, b@example.org, c@example.org");
                    },
                    "No such user\r\n", 550, true},
        SessionCase{"no_recipients_data_follows_mail_from",
                    kOpen + Lines{"C: RSET", "S: 250 ok", "C: MAIL FROM:<pellax@example.com>", "S: 250 ok",
                                  "C: DATA", "S: 503 need RCPT"} + kQuit,
                    1, [](TMtSMTP &, TMtMessage &message) { message.Recipients.Clear(); }, "need RCPT\r\n", 503,
                    true},
        SessionCase{"data_250_writes_no_text",
                    kOpen + Lines(kTransaction.begin(), kTransaction.end() - 1) + Lines{"S: 250 no"} + kQuit, 1, {},
                    "no\r\n", 250, true},
        SessionCase{"end_of_data_refused",
                    kOpen + kTransaction + MessageText() + Lines{"S: 554 spam"} + kQuit, 1, {}, "spam\r\n", 554,
                    true},
        SessionCase{"mail_from_code_no_number_is_refused",
                    kOpen + Lines{"C: RSET", "S: 250 ok", "C: MAIL FROM:<pellax@example.com>", "S: xyz odd"} +
                        kQuit,
                    1, {}, "odd\r\n", 0, true},
        SessionCase{"mail_agent_adds_x_mailer_last",
                    kOpen + kTransaction + MessageText({"C: To: ivan@example.org"}, {"C: X-Mailer: Agent 1"}) +
                        kAccepted + kQuit,
                    1, [](TMtSMTP &smtp, TMtMessage &) { smtp.SetMailAgent("Agent 1"); }},
        // Servers that misbehave: the error of the family, the session open
        // or dropped as the connection found it.
        SessionCase{"close_in_the_middle_of_a_reply",
                    kOpen + Lines{"C: RSET", "S: 250-first line of two"}, 1, {}, "Connection Closed Gracefully.", -1,
                    false, {}, true},
        SessionCase{"nul_bytes_in_a_reply",
                    kOpen + Lines{"C: RSET", "S: 250 ok", "C: MAIL FROM:<pellax@example.com>",
                                  std::string("S: 550 bad\0byte", 15)} + kQuit,
                    1, {}, std::string("bad\0byte\r\n", 10), 550, true},
        // STARTTLS: the first EHLO's offers do not count, the second's do;
        // nothing but "QUIT" is said in plain text when STARTTLS fails.
        SessionCase{"starttls_then_auth_login_and_the_mail",
                    Lines{"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test", "S: 250-AUTH PLAIN",
                          "S: 250 STARTTLS", "C: STARTTLS", "S: 220 go ahead", kTlsLine, "C: EHLO client.test",
                          "S: 250-mail.test", "S: 250 AUTH LOGIN PLAIN", "C: RSET", "S: 250 ok"} +
                        kLoginExchange + Lines(kTransaction.begin() + 2, kTransaction.end()) + MessageText() +
                        kAccepted + kQuit,
                    1, Secured(secStartTLS), "", -1, false, {"LOGIN", "PLAIN"}},
        SessionCase{"starttls_keyword_in_any_letter_case_auth_plain",
                    Lines{"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test", "S: 250 StartTLS",
                          "C: STARTTLS", "S: 220 go ahead", kTlsLine, "C: EHLO client.test", "S: 250-mail.test",
                          "S: 250 AUTH PLAIN", "C: RSET", "S: 250 ok", "C: AUTH PLAIN AHVzZXIAc2VjcmV0",
                          "S: 235 ok"} +
                        Lines(kTransaction.begin() + 2, kTransaction.end()) + MessageText() + kAccepted + kQuit,
                    1, Secured(secStartTLS), "", -1, false, {"PLAIN"}},
        SessionCase{"starttls_not_offered",
                    {"S: 220 mail.test", "C: EHLO client.test", "S: 250-mail.test", "S: 250 AUTH LOGIN", "C: QUIT"},
                    1, Secured(secStartTLS), "the server does not offer STARTTLS", -1, false, {"LOGIN"}},
        SessionCase{"helo_offers_no_starttls",
                    {"S: 220 old.test", "C: EHLO client.test", "S: 502 unknown", "C: HELO client.test",
                     "S: 250 old.test", "C: QUIT"},
                    1, Secured(secStartTLS), "the server does not offer STARTTLS"},
        SessionCase{"starttls_refused_454",
                    {"S: 220 mail.test", "C: EHLO client.test", "S: 250 STARTTLS", "C: STARTTLS",
                     "S: 454 TLS not available due to temporary reason", "C: QUIT"},
                    1, Secured(secStartTLS), "TLS not available due to temporary reason\r\n", 454},
        SessionCase{"plain_text_after_the_answer_to_starttls_is_dropped",
                    Lines{"S: 220 mail.test", "C: EHLO client.test", "S: 250 STARTTLS", "C: STARTTLS",
                          "S: 220 go ahead\r\n250 AUTH LOGIN", kTlsLine, "C: EHLO client.test", "S: 250 mail.test"} +
                        kTransaction + MessageText() + kAccepted + kQuit,
                    1, Secured(secStartTLS)},
        SessionCase{"tls_from_the_first_byte",
                    Lines{kTlsLine, "S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test",
                          "S: 250 AUTH LOGIN", "C: RSET", "S: 250 ok"} +
                        kLoginExchange + Lines(kTransaction.begin() + 2, kTransaction.end()) + MessageText() +
                        kAccepted + kQuit,
                    1, Secured(secTLS), "", -1, false, {"LOGIN"}},
        SessionCase{"auth_refused_over_tls",
                    Lines{kTlsLine, "S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250 AUTH PLAIN", "C: RSET",
                          "S: 250 ok", "C: AUTH PLAIN AHVzZXIAc2VjcmV0", "S: 535 5.7.8 Authentication credentials invalid"} +
                        kQuit,
                    1, Secured(secTLS), "5.7.8 Authentication credentials invalid\r\n", 535, true, {"PLAIN"}}));

// The session's greeting name is this machine's name when none is set.
TEST(SmtpSession, GreetsWithTheHostNameWhenNoNameIsSet)
{
    TMtSMTP smtp; // the shared stack lives while a networking object does
    // The machine's name must not be empty, or the expected EHLO line would not show that the name
    // was filled in.
    const std::string name = GStack()->LocalHostName();
    ASSERT_FALSE(name.empty());
    // With HeloName left empty, the client fills in the host name when it greets; the setting
    // itself stays empty.
    const Lines dialogue = {"S: 220 mail.test", "C: EHLO " + name, "S: 250 mail.test", "C: QUIT"};
    std::vector<Step> script = Dialogue(dialogue);
    script.push_back(WaitForClose(2000));
    ScriptedServer server(script);
    OpenOn(smtp, server);
    smtp.CloseConnection();
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Received(), ClientText(dialogue));
}

TEST(SmtpSession, SettingsStartAsTheClientIsMadeAndFollowEachOther)
{
    TMtSMTP smtp;
    // The defaults of a new client: port 25, no host, no authentication, EHLO on, empty names, not
    // authenticated, and a read limit of zero.
    EXPECT_EQ(smtp.Port(), 25);
    EXPECT_EQ(smtp.Host(), "");
    EXPECT_EQ(smtp.AuthenticationType(), atNone);
    EXPECT_TRUE(smtp.UseEhlo());
    EXPECT_EQ(smtp.HeloName(), "");
    EXPECT_EQ(smtp.MailAgent(), "");
    EXPECT_FALSE(smtp.Authenticated());
    EXPECT_EQ(smtp.ReadTimeout(), 0);

    // The settings depend on each other: choosing an authentication type turns EHLO back on, and
    // turning EHLO off sets the type back to atNone.
    smtp.SetUseEhlo(false);
    smtp.SetAuthenticationType(atLogin);
    EXPECT_TRUE(smtp.UseEhlo());
    smtp.SetUseEhlo(false);
    EXPECT_EQ(smtp.AuthenticationType(), atNone);
    // Before any EHLO reply no mechanism is available, and atNone never counts as one.
    EXPECT_FALSE(smtp.IsMechanismAvailable(atLogin));
    EXPECT_FALSE(smtp.IsMechanismAvailable(atNone));
}

// "QUIT" goes out and the socket is closed at once: the server never answers.
TEST(SmtpSession, ClosingDoesNotWaitForTheAnswerToQuit)
{
    // After QUIT the server only waits, so an answer to QUIT never comes.
    ScriptedServer server(Dialogue(kOpen + kQuit) + std::vector<Step>{Wait(3000)});
    TMtSMTP smtp;
    smtp.SetHeloName("client.test");
    OpenOn(smtp, server);
    smtp.CloseConnection();
    EXPECT_FALSE(smtp.IsConnected());
    // Had the client waited for an answer, it would have returned only when
    // the server gave up and closed, at the end of its script.
    EXPECT_NE(server.Finish(0).find("not finished"), std::string::npos);
}

// A reply whose continuation lines never end stops at MaxReplyLines lines; a
// reply line of 100 KB at the longest line accepted.
TEST(SmtpSession, EndlessRepliesStopAtTheirLimits)
{
    // Every line is a continuation line ("220-"), MaxReplyLines plus eleven in all, so the reply
    // never ends and passes the limit.
    std::string endless = "220-greeting\r\n";
    for (int i = 0; i < TMtTCPConnection::MaxReplyLines + 10; ++i)
        endless += "220-and more\r\n";
    const struct {
        const char *name;
        std::string greeting;
        std::string error;
    } cases[] = {
        {"endless continuation", endless, "Reply too long."},
        {"100 KB line", "220 " + std::string(100 * 1024, 'x') + "\r\n", "Max line length exceeded."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({Send(c.greeting), WaitForClose(2000)});
        TMtSMTP smtp;
        EXPECT_THAT([&] { OpenOn(smtp, server); }, ThrowsMessage<EMtException>(c.error));
        EXPECT_FALSE(smtp.IsConnected());
        EXPECT_EQ(server.Finish(), "");
        // Even after a reply that breaks a limit, the client sends QUIT before dropping the
        // connection.
        EXPECT_EQ(server.Received(), "QUIT\r\n");
    }
}

// A reset while the message text goes out, in plain text and over TLS: an
// error of the family (no SIGPIPE ends the process), the connection dropped,
// and the same client opens the next session.
TEST(SmtpSession, ResetDuringDataThenTheNextSessionGoesOn)
{
    // The same reset is tested over a plain socket and over TLS from the first byte, since the two
    // report write failures by different paths.
    for (const TMtSecurity security : {secNone, secTLS}) {
        const bool tls = security == secTLS;
        SCOPED_TRACE(tls ? "over TLS" : "in plain text");
        const auto serve = [tls](const Lines &dialogue, const Step &last) {
            // For TLS the script starts with the handshake step, ahead of the greeting.
            const std::vector<Step> script = (tls ? std::vector<Step>{TLS()} : std::vector<Step>{}) +
                                             Dialogue(dialogue) + std::vector<Step>{last};
            return tls ? std::make_unique<ScriptedServer>(script, TestCertificates::Get().Server())
                       : std::make_unique<ScriptedServer>(script);
        };
        TMtMessage message;
        StandardMessage(message);
        // The body is made large enough that the client is still writing when the server resets
        // right after its 354.
        message.SetBodyText(std::string(tls ? 2000000 : 200000, 'x'));
        // The script ends with a reset just after "354 go on", while the text is still being sent.
        const auto server = serve(kOpen + kTransaction, Reset());
        TMtSMTP smtp;
        smtp.SetHeloName("client.test");
        smtp.SetSecurity(security);
        smtp.SetCAFile(TestCertificates::Get().CAFile());
        OpenOn(smtp, *server);
        EXPECT_THROW(smtp.Submit(message), EMtException);
        // A reset found by a receive leaves the socket to the caller's close,
        // whose "QUIT" may then fail too; the socket is closed all the same.
        if (smtp.IsConnected()) {
            try {
                smtp.CloseConnection();
            } catch (const EMtSocketError &) {
            }
        }
        EXPECT_FALSE(smtp.IsConnected());
        EXPECT_EQ(server->Finish(), "");

        // A fresh server for the same client object: the failed session must leave nothing behind
        // that stops the next opening.
        const auto next = serve(kOpen + kQuit, WaitForClose(2000));
        OpenOn(smtp, *next);
        smtp.CloseConnection();
        EXPECT_EQ(next->Finish(), "");
    }
}

TEST(SmtpSession, ExpandAndVerifyAcceptTheirCodes)
{
    ScriptedServer server(Dialogue(kOpen + Lines{"C: EXPN staff", "S: 250-a@example.org", "S: 250 b@example.org",
                                                 "C: VRFY ivan", "S: 251 ivan@example.org", "C: VRFY nobody",
                                                 "S: 550 unknown"} + kQuit) +
                          std::vector<Step>{WaitForClose(2000)});
    TMtSMTP smtp;
    smtp.SetHeloName("client.test");
    OpenOn(smtp, server);
    // Each line of the multi-line reply becomes one list entry, without its code.
    EXPECT_EQ(smtp.ExpandList("staff"), (Lines{"a@example.org", "b@example.org"}));
    EXPECT_EQ(smtp.VerifyAddress("ivan"), "ivan@example.org");
    // A refused VRFY raises the reply error rather than returning text.
    EXPECT_THROW(smtp.VerifyAddress("nobody"), EMtProtocolReplyError);
    smtp.CloseConnection();
    EXPECT_EQ(server.Finish(), "");
}

// The form that names an exception class: the reply text, no code.
TEST(SmtpSession, ReplyErrorOfAGivenClassCarriesTheText)
{
    // A class local to the test shows that the template raises exactly the type it is given.
    class EMtCustomReplyError : public EMtException
    {
    public:
        using EMtException::EMtException;
    };
    ScriptedServer server({Expect("NOOP"), Send("450-busy\r\n450 later\r\n"), WaitForClose(2000)});
    TMtTCPClient client;
    OpenOn(client, server);
    client.SendCommand("NOOP", -1);
    // The reply's text lines are joined without their codes, each ending in CRLF: "450-busy" and
    // "450 later" give "busy\r\nlater\r\n".
    EXPECT_THAT([&] { client.ThrowReplyError<EMtCustomReplyError>(); },
                ThrowsMessage<EMtCustomReplyError>(::testing::StrEq("busy\r\nlater\r\n")));
    client.CloseConnection();
    EXPECT_EQ(server.Finish(), "");
}

} // namespace
