// The mail composer: what it sets up once, the subject in Latin capitals, the
// body lines, and the send box for every way a send can fail, read through the
// real message box while the send waits in it.
#include "MessDlgs.h"
#include "ModalDriver.h"
#include "MtCoderMIME.h"
#include "MtMessage.h"
#include "MtSMTP.h"
#include "ScriptedServer.h"
#include "TestCertificates.h"
#include "uMailSendInit.h"
#include "uMailSender.h"

#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace scripted;

namespace {

using Lines = std::vector<std::string>;

const QString kSendProblem = QStringLiteral("Проблем при изпращането на писмо.\r");

// Every box of the run is captioned with the application title.
class ApplicationTitle : public ::testing::Environment
{
public:
    void SetUp() override { SetApplicationTitle(QString::fromUtf8(kApplicationTitle)); }
};
const auto *const kTitle = ::testing::AddGlobalTestEnvironment(new ApplicationTitle);

std::unique_ptr<TMailSender> MakeSender(int port, const std::string &recivers = "ivan@example.org")
{
    return std::make_unique<TMailSender>(port, "127.0.0.1", "pellax@example.com", recivers, "user", "secret");
}

// The "Subject" line that the message writes for a subject.
std::string SubjectLine(TMailSender &sender, const std::string &subject)
{
    sender.SetContent("", subject);
    const auto header = sender.Message()->BuildHeaderList();
    const int index = header->IndexOfName("Subject");
    return index < 0 ? std::string() : (*header)[index];
}

TEST(MailComposer, SubjectsTravelInLatinCapitals)
{
    const struct {
        const char *name;
        std::string subject;
        std::string transliterated;
        std::string line; // the Subject line, when the row checks it
    } cases[] = {
        {"contract_payment", "Плащане по договор № 15", "PLASANE PO DOGOWOR № 15",
         "Subject: PLASANE PO DOGOWOR =?utf-8?B?" + EncodeBase64("№") + "?= 15"},
        {"hard_sign", "Ъгъл", "AGAL", "Subject: AGAL"},
        {"e_with_a_blank", "Эх", " H", ""},
        {"latin", "Payment due", "PAYMENT DUE", "Subject: PAYMENT DUE"},
        {"yo_stays_cyrillic", "ёж", "ЁV", "Subject: =?utf-8?B?" + EncodeBase64("ЁV") + "?="},
        {"whole_alphabet", "абвгдежзийклмнопрстуфхцчшщъыьэюя", "ABWGDEVZIJKLMNOPRSTUFHCCSSA A UQ", ""},
        {"ukrainian_letters_stay", "їжак і єнот", "ЇVAK І ЄNOT", ""},
        {"outside_the_code_page", "中 α", "中 α", ""},
        {"empty", "", "", ""},
    };
    auto sender = MakeSender(25);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Transliterate(c.subject), c.transliterated);
        if (!c.line.empty()) {
            EXPECT_EQ(SubjectLine(*sender, c.subject), c.line);
        }
    }
    EXPECT_EQ(SubjectLine(*sender, ""), "");
}

TEST(MailComposer, IsSetUpOnceWithTheSettings)
{
    ModalDriver none({});
    TMailSender sender(2525, "mail.example.com", "pellax@example.com", "a@example.org, \"Иван\" <b@example.org>",
                       "user", "secret");
    TMtSMTP &smtp = *sender.SMTP();
    EXPECT_EQ(smtp.Host(), "mail.example.com");
    EXPECT_EQ(smtp.Port(), 2525);
    EXPECT_EQ(smtp.Username(), "user");
    EXPECT_EQ(smtp.Password(), "secret");
    // Stored only: no authentication with these settings.
    EXPECT_EQ(smtp.AuthenticationType(), atNone);

    const TMtMessage &message = *sender.Message();
    EXPECT_EQ(message.From.Name(), "Дорвик");
    EXPECT_EQ(message.From.Address(), "pellax@example.com");
    EXPECT_EQ(message.CharSet, "utf-8");
    EXPECT_EQ(message.ContentType, "text/html");
    EXPECT_EQ(message.RawHeaders.Lines(), Lines{"User-Agent: Microsoft Outlook Express 6.00.2900.2180"});
    EXPECT_EQ(message.Subject, "");
    EXPECT_TRUE(message.Body.empty());
    TTransfer transfer = TTransfer::iso2022jp;
    char letter = 'Q';
    std::string charSet = "ISO-8859-1";
    ASSERT_TRUE(message.OnInitializeISO);
    message.OnInitializeISO(transfer, letter, charSet);
    EXPECT_EQ(transfer, TTransfer::bit8);
    EXPECT_EQ(letter, 'B');
    EXPECT_EQ(charSet, "utf-8");

    EXPECT_EQ(sender.GetRecipients(), "a@example.org, \"Иван\" <b@example.org>");
    EXPECT_EQ(sender.GetSenderAddress(), "pellax@example.com");
    EXPECT_TRUE(none.Unexpected().isEmpty());
}

// The stored user name is used over TLS only: LOGIN, or PLAIN when the server
// offers only that; in plain text no AUTH whatever the server offers.
TEST(MailComposer, UserNameAndPasswordAreUsedOnlyOverTls)
{
    struct Case
    {
        const char *name;
        TMtSecurity security;
        std::string userName;
        TAuthenticationType type;
    } cases[] = {
        {"plain_text", secNone, "user", atNone},
        {"starttls", secStartTLS, "user", atLoginOrPlain},
        {"tls", secTLS, "user", atLoginOrPlain},
        {"tls_without_user_name", secTLS, "", atNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMailSender sender(25, "127.0.0.1", "pellax@example.com", "ivan@example.org", c.userName, "secret");
        sender.UseSecurity(c.security, false, "/etc/ssl/certs/ca-certificates.crt");
        EXPECT_EQ(sender.SMTP()->Security(), c.security);
        EXPECT_FALSE(sender.SMTP()->VerifyCertificate());
        EXPECT_EQ(sender.SMTP()->CAFile(), "/etc/ssl/certs/ca-certificates.crt");
        EXPECT_EQ(sender.SMTP()->AuthenticationType(), c.type);
    }
}

TEST(MailComposer, TwoPlainRecipientsAreJoinedByACommaAndABlank)
{
    auto sender = MakeSender(25, "a@example.org,b@example.org");
    EXPECT_EQ(sender->GetRecipients(), "a@example.org, b@example.org");
}

TEST(MailComposer, BodyLinesAreTheUtf8TextCutAtLineBreaks)
{
    auto sender = MakeSender(25);
    sender->SetContent("<p>Плащане</p>\r\n<p>по договор</p>\r\n<p>№ 15</p>", "x");
    EXPECT_EQ(sender->Message()->Body, (Lines{"<p>Плащане</p>", "<p>по договор</p>", "<p>№ 15</p>"}));
    EXPECT_EQ(sender->Message()->Body[0].size(), 7u + 7u * 2u); // two bytes a Cyrillic letter
}

// A recipient text that the address parser refuses: the box once, and a
// sender with what was set up until then.
TEST(MailComposer, RefusedRecipientsShowTheBoxOnceAndTheSenderIsMade)
{
    ModalDriver::BoxSeen box;
    ModalDriver driver({ModalDriver::ReadBoxAndOk(box)});
    auto sender = MakeSender(25, "a@example.org, <b@example.org>@c");
    EXPECT_EQ(box.caption, QStringLiteral("Dorvik Pellax Mail Sender"));
    EXPECT_EQ(box.text, kSendProblem + QStringLiteral("@ Outside address"));
    EXPECT_TRUE(driver.Unexpected().isEmpty()) << driver.Unexpected().join(",").toStdString();
    ASSERT_NE(sender->Message(), nullptr);
    EXPECT_EQ(sender->GetSenderAddress(), "pellax@example.com");
    EXPECT_EQ(sender->Message()->Recipients.Count(), 2);
    EXPECT_EQ(sender->Message()->Recipients.Items(0).Address(), "a@example.org");
    EXPECT_EQ(sender->Message()->CharSet, ""); // the steps after the failure did not run
    EXPECT_TRUE(sender->Message()->RawHeaders.Lines().empty());
}

// Sends one mail while a driver reads the box; returns SendMail's result.
bool SendReadingTheBox(TMailSender &sender, ModalDriver::BoxSeen &box, const std::string &subject = "Тест")
{
    ModalDriver driver({ModalDriver::ReadBoxAndOk(box)});
    const bool sent = sender.SendMail("1", "<p>Плащане</p>", subject);
    EXPECT_TRUE(driver.Unexpected().isEmpty()) << driver.Unexpected().join(",").toStdString();
    EXPECT_EQ(driver.StepsLeft(), 0u) << "no box was shown";
    return sent;
}

TEST(MailComposerBox, ServerThatDoesNotAcceptInOneSecondTimesOut)
{
    FullListener listener;
    auto sender = MakeSender(listener.Port());
    ModalDriver::BoxSeen box;
    EXPECT_FALSE(SendReadingTheBox(*sender, box));
    EXPECT_EQ(box.caption, QStringLiteral("Dorvik Pellax Mail Sender"));
    EXPECT_EQ(box.text, kSendProblem + QStringLiteral("Connect timed out."));
    EXPECT_EQ(box.buttons.size(), 1);
}

TEST(MailComposerBox, RefusedConnectionShowsTheRefusal)
{
    RefusedPort refused;
    auto sender = MakeSender(refused.Port());
    ModalDriver::BoxSeen box;
    EXPECT_FALSE(SendReadingTheBox(*sender, box));
    EXPECT_EQ(box.text, kSendProblem + QStringLiteral("Socket Error # 10061\r\nConnection refused."));
}

const Lines kGreeting = {"S: 220 mail.test", "C: EHLO client.test", "S: 250 mail.test"};
const Lines kUntilData = {"C: RSET", "S: 250 ok", "C: MAIL FROM:<pellax@example.com>", "S: 250 ok",
                          "C: RCPT TO:<ivan@example.org>", "S: 250 ok", "C: DATA", "S: 354 go on"};

// The server takes the mail's text and answers 250; the client's "QUIT" ends it.
const std::vector<Step> kAccepted = {SkipTo("."), Send("250 queued\r\n"), Expect("QUIT"), WaitForClose(2000)};

// Servers that refuse or misbehave: the box with the error's text, false, and
// the next mail goes on through the same sender.
TEST(MailComposerBox, EveryFailedSessionShowsItsErrorAndTheNextMailGoesOn)
{
    std::string endless;
    for (int i = 0; i <= TMtTCPConnection::MaxReplyLines; ++i)
        endless += "250-more\r\n";
    const struct {
        const char *name;
        std::vector<Step> script;
        QString text; // empty: any text of the family
    } cases[] = {
        {"rcpt_550", Dialogue(kGreeting + Lines{"C: RSET", "S: 250 ok", "C: MAIL FROM:<pellax@example.com>",
                                                "S: 250 ok", "C: RCPT TO:<ivan@example.org>",
                                                "S: 550 No such user here", "C: QUIT"}),
         QStringLiteral("No such user here\r\n")},
        {"greeting_554", Dialogue({"S: 554 go away", "C: QUIT"}), QStringLiteral("go away\r\n")},
        // A server that wants STARTTLS of a session in plain text: its words
        // and what to change.
        {"mail_from_530_starttls_hint",
         Dialogue(kGreeting + Lines{"C: RSET", "S: 530 Must issue a STARTTLS command first",
                                    "C: MAIL FROM:<pellax@example.com>", "S: 530 Must issue a STARTTLS command first",
                                    "C: QUIT"}),
         QStringLiteral("Must issue a STARTTLS command first\r\nСървърът изисква STARTTLS: задайте в настройките "
                        "за поща security=starttls.")},
        {"mail_from_530_without_starttls_no_hint",
         Dialogue(kGreeting + Lines{"C: RSET", "S: 250 ok", "C: MAIL FROM:<pellax@example.com>",
                                    "S: 530 5.7.0 Authentication required", "C: QUIT"}),
         QStringLiteral("5.7.0 Authentication required\r\n")},
        {"starttls_not_offered", Dialogue(kGreeting + Lines{"C: QUIT"}),
         QStringLiteral("the server does not offer STARTTLS")},
        {"endless_continuation_lines", Dialogue(kGreeting + Lines{"C: RSET"}) + std::vector<Step>{Send(endless)},
         QStringLiteral("Reply too long.")},
        {"reply_line_of_100_kb",
         Dialogue(kGreeting + Lines{"C: RSET", "S: 250 " + std::string(100 * 1024, 'x')}),
         QStringLiteral("Max line length exceeded.")},
        {"nul_bytes", Dialogue(kGreeting + Lines{"C: RSET", "S: 250 ok", "C: MAIL FROM:<pellax@example.com>",
                                                 std::string("S: 550 a\0b", 10), "C: QUIT"}),
         QString::fromUtf8("a\0b\r\n", 5)},
        {"close_in_a_reply", Dialogue(kGreeting + Lines{"C: RSET", "S: 250-first"}) + std::vector<Step>{Close()},
         QStringLiteral("Connection Closed Gracefully.")},
        {"reset_during_data", Dialogue(kGreeting + kUntilData) + std::vector<Step>{Reset()}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> script = c.script;
        script.push_back(WaitForClose(2000));
        ScriptedServer server(script);
        auto sender = MakeSender(server.Port());
        sender->SMTP()->SetHeloName("client.test");
        if (std::string(c.name) == "starttls_not_offered")
            sender->UseSecurity(secStartTLS, true, "");
        ModalDriver::BoxSeen box;
        // A long body, so that a reset during DATA finds text still to write.
        ModalDriver driver({ModalDriver::ReadBoxAndOk(box)});
        EXPECT_FALSE(sender->SendMail("1", std::string(300000, 'x'), "S"));
        EXPECT_EQ(driver.StepsLeft(), 0u) << "no box was shown";
        if (c.text.isEmpty()) {
            EXPECT_TRUE(box.text.startsWith(kSendProblem)) << box.text.toStdString();
        } else {
            EXPECT_EQ(box.text, kSendProblem + c.text);
        }
        EXPECT_FALSE(sender->SMTP()->IsConnected());
        EXPECT_EQ(server.Finish(), "");

        // The same sender goes on with the next mail.
        sender->UseSecurity(secNone, true, "");
        ScriptedServer next(Dialogue(kGreeting + kUntilData) + kAccepted);
        sender->SMTP()->SetPort(next.Port());
        ModalDriver none({});
        EXPECT_TRUE(sender->SendMail("1", "<p>b</p>", "S"));
        EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(",").toStdString();
        EXPECT_EQ(next.Finish(), "");
    }
}

// Over TLS from the first byte: a certificate that fails its check shows the
// reason in the box and nothing is said; unchecked, the same server takes the
// mail, with AUTH over TLS.
TEST(MailComposerBox, ACertificateThatFailsItsCheckShowsTheReason)
{
    const TestCertificates &certificates = TestCertificates::Get();
    ASSERT_EQ(certificates.Error(), "");
    ScriptedServer refused({TLS(), WaitForClose(2000)}, certificates.UnknownCA());
    auto sender = MakeSender(refused.Port());
    sender->SMTP()->SetHeloName("client.test");
    sender->UseSecurity(secTLS, true, certificates.CAFile());
    ModalDriver::BoxSeen box;
    ModalDriver driver({ModalDriver::ReadBoxAndOk(box)});
    EXPECT_FALSE(sender->SendMail("1", "<p>a</p>", "S"));
    EXPECT_EQ(box.text, kSendProblem + QStringLiteral("certificate verify failed: self-signed certificate in "
                                                      "certificate chain"));
    EXPECT_EQ(refused.Finish(), "");
    EXPECT_EQ(refused.Received(), "");

    ScriptedServer unchecked(std::vector<Step>{TLS()} +
                                 Dialogue(Lines{"S: 220 mail.test", "C: EHLO client.test", "S: 250 AUTH PLAIN",
                                                "C: RSET", "S: 250 ok", "C: AUTH PLAIN AHVzZXIAc2VjcmV0", "S: 235 ok"} +
                                          Lines(kUntilData.begin() + 2, kUntilData.end())) +
                                 kAccepted,
                             certificates.UnknownCA());
    sender->SMTP()->SetPort(unchecked.Port());
    sender->UseSecurity(secTLS, false, certificates.CAFile());
    ModalDriver none({});
    EXPECT_TRUE(sender->SendMail("1", "<p>b</p>", "S")) << sender->LastError();
    EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(",").toStdString();
    EXPECT_EQ(unchecked.Finish(), "");
}

// A "QUIT" that cannot be written after the server took the mail: the mail
// counts as sent, no box, and the sender goes on. (The reset that follows the
// 250 at once is there before the client writes "QUIT" in most rounds; a round
// where it is not passes too.)
TEST(MailComposerBox, AMailTakenByTheServerIsSentEvenWhenQuitCannotBeWritten)
{
    auto sender = MakeSender(0);
    sender->SMTP()->SetHeloName("client.test");
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ScriptedServer server(Dialogue(kGreeting + kUntilData) +
                              std::vector<Step>{SkipTo("."), Send("250 queued\r\n"), Reset()});
        sender->SMTP()->SetPort(server.Port());
        ModalDriver none({});
        EXPECT_TRUE(sender->SendMail("1", "<p>a</p>", "S"));
        EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(",").toStdString();
        EXPECT_FALSE(sender->SMTP()->IsConnected());
        EXPECT_EQ(server.Finish(), "");
    }
}

} // namespace
