// Whole mails from the mail sender received by a real SMTP server process on
// 127.0.0.1 and read back with Python's email package; over TLS too, against
// the same server speaking STARTTLS or TLS from the first byte with a
// throw-away certificate and requiring AUTH.
#include "ModalDriver.h"
#include "MtCoderMIME.h"
#include "SmtpOutbox.h"
#include "TestCertificates.h"
#include "uMailSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const char *const kRecivers = "\"Иван\" <ivan@example.org>, maria@example.org";

// The header lines of a raw mail, up to the empty line.
Lines HeaderLines(const std::string &raw)
{
    Lines lines;
    size_t start = 0;
    for (;;) {
        const size_t end = raw.find("\r\n", start);
        if (end == std::string::npos || end == start)
            return lines;
        lines.push_back(raw.substr(start, end - start));
        start = end + 2;
    }
}

std::string BodyOf(const std::string &raw)
{
    const size_t end = raw.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

class MailDelivery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(m_outbox.Port(), 0) << m_outbox.Error();
        m_sender = std::make_unique<TMailSender>(m_outbox.Port(), "127.0.0.1", "pellax@example.com", kRecivers,
                                                 "user", "secret");
    }

    SmtpOutbox m_outbox;
    std::unique_ptr<TMailSender> m_sender;
};

TEST_F(MailDelivery, TwoMailsArriveWithTheSameHeaderButSubjectAndDate)
{
    ModalDriver none({});
    const std::string body1 = "<html>\r\n<p>Плащане по договор № 15</p>\r\n.\r\n</html>";
    ASSERT_TRUE(m_sender->SendMail("1", body1, "Плащане по договор № 15"));
    ASSERT_TRUE(m_sender->SendMail("1", "<p>second</p>", "Payment due"));
    EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(",").toStdString();

    const std::vector<SmtpOutbox::Mail> mails = m_outbox.Mails();
    ASSERT_EQ(mails.size(), 2u);
    for (const SmtpOutbox::Mail &mail : mails) {
        EXPECT_EQ(mail.mailFrom, "pellax@example.com");
        EXPECT_EQ(mail.rcptTos, (Lines{"ivan@example.org", "maria@example.org"}));
    }

    const Lines first = HeaderLines(mails[0].raw);
    ASSERT_EQ(first.size(), 9u) << mails[0].raw;
    EXPECT_EQ(first[0], "User-Agent: Microsoft Outlook Express 6.00.2900.2180");
    EXPECT_EQ(first[1], "From: =?utf-8?B?" + EncodeBase64("Дорвик") + "?= <pellax@example.com>");
    EXPECT_EQ(first[2], "Subject: PLASANE PO DOGOWOR =?utf-8?B?" + EncodeBase64("№") + "?= 15");
    EXPECT_EQ(first[3], "To: =?utf-8?B?" + EncodeBase64("Иван") + "?= <ivan@example.org>, maria@example.org");
    EXPECT_EQ(first[4], "Content-Type: text/html;");
    EXPECT_EQ(first[5], "\tcharset=\"utf-8\"");
    EXPECT_EQ(first[6].substr(0, 6), "Date: ");
    EXPECT_EQ(first[7], "X-Priority: 3");
    EXPECT_EQ(first[8], "X-Library: Dorvik Mail 1.00");
    EXPECT_EQ(BodyOf(mails[0].raw), body1 + "\r\n");

    // The second mail: the same lines but Subject and Date.
    Lines second = HeaderLines(mails[1].raw);
    ASSERT_EQ(second.size(), 9u);
    EXPECT_EQ(second[2], "Subject: PAYMENT DUE");
    Lines a = first, b = second;
    a.erase(a.begin() + 6);
    a.erase(a.begin() + 2);
    b.erase(b.begin() + 6);
    b.erase(b.begin() + 2);
    EXPECT_EQ(a, b);

    const ReadBackMail read = ReadMailWithPython(mails[0].raw);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.from, (std::vector<std::pair<std::string, std::string>>{{"Дорвик", "pellax@example.com"}}));
    EXPECT_EQ(read.to, (std::vector<std::pair<std::string, std::string>>{{"Иван", "ivan@example.org"},
                                                                         {"", "maria@example.org"}}));
    EXPECT_EQ(read.subject, "PLASANE PO DOGOWOR № 15");
    EXPECT_EQ(read.body, body1 + "\r\n");
    EXPECT_EQ(read.defects, Lines{});
}

// HTML from an application often comes as one long line: SMTP carries at
// most 998 octets a line, so the body goes quoted-printable and decodes to
// the exact bytes.
TEST_F(MailDelivery, OneLineHtmlOf5000OctetsArrivesWhole)
{
    std::string html = "<html><body><p style=\"margin:0\">";
    for (int i = 0; html.size() < 5000 - 14; ++i)
        html += i % 2 ? "Плащане = 100 лв.; " : "Payment due. ";
    html.resize(5000 - 14);
    while ((static_cast<unsigned char>(html.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(html.back()) >= 0xC0)
        html.pop_back(); // no half character at the cut
    html += "</body></html>";
    ASSERT_LE(html.size(), 5000u);
    ASSERT_GT(html.size(), 4990u);

    ModalDriver none({});
    ASSERT_TRUE(m_sender->SendMail("1", html, "HTML"));
    EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(",").toStdString();

    const std::vector<SmtpOutbox::Mail> mails = m_outbox.Mails();
    ASSERT_EQ(mails.size(), 1u);
    const Lines header = HeaderLines(mails[0].raw);
    EXPECT_NE(std::find(header.begin(), header.end(), "Content-Transfer-Encoding: quoted-printable"), header.end());
    const ReadBackMail read = ReadMailWithPython(mails[0].raw);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.body, html + "\r\n");
    EXPECT_EQ(read.defects, Lines{});
}

// The outbox's options for TLS with a server identity, and AUTH.
QStringList TlsOptions(const char *mode, const scripted::TlsIdentity &identity)
{
    return {QString::fromUtf8(mode),
            QStringLiteral("--tls-cert"),
            QString::fromStdString(identity.chainFile),
            QStringLiteral("--tls-key"),
            QString::fromStdString(identity.keyFile),
            QStringLiteral("--auth"),
            QStringLiteral("user:secret")};
}

const QString kSendProblem = QStringLiteral("Проблем при изпращането на писмо.\r");

// STARTTLS and TLS from the first byte against a server that requires AUTH:
// the mail arrives over TLS, read back whole; the session authenticated over
// TLS. A megabyte of text goes the same way.
TEST(MailDeliveryTls, MailsArriveOverTlsAfterAuthentication)
{
    const scripted::TestCertificates &certificates = scripted::TestCertificates::Get();
    ASSERT_EQ(certificates.Error(), "");
    std::string megabyte;
    for (int i = 0; megabyte.size() < 1024 * 1024; ++i)
        megabyte += "<p>Ред " + std::to_string(i) + " от дълго писмо.</p>\r\n";
    const struct {
        const char *name;
        const char *mode;
        TMtSecurity security;
        std::string body;
    } cases[] = {
        {"starttls", "--starttls", secStartTLS, "<p>Плащане по договор № 15</p>\r\n.\r\n"},
        {"tls_from_the_first_byte", "--implicit-tls", secTLS, "<p>second</p>"},
        {"a_megabyte_over_starttls", "--starttls", secStartTLS, megabyte},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpOutbox outbox(TlsOptions(c.mode, certificates.Server()));
        ASSERT_NE(outbox.Port(), 0) << outbox.Error();
        TMailSender sender(outbox.Port(), "localhost", "pellax@example.com", kRecivers, "user", "secret");
        sender.UseSecurity(c.security, true, certificates.CAFile());
        ModalDriver none({});
        EXPECT_TRUE(sender.SendMail("1", c.body, "TLS")) << sender.LastError();
        EXPECT_TRUE(none.Unexpected().isEmpty()) << none.Unexpected().join(",").toStdString();

        const std::vector<SmtpOutbox::Mail> mails = outbox.Mails();
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_TRUE(mails[0].overTls);
        EXPECT_EQ(mails[0].authMechanism, "LOGIN");
        EXPECT_TRUE(mails[0].authOverTls);
        EXPECT_EQ(mails[0].rcptTos, (Lines{"ivan@example.org", "maria@example.org"}));
        const ReadBackMail read = ReadMailWithPython(mails[0].raw);
        ASSERT_EQ(read.error, "");
        EXPECT_EQ(read.body, c.body + (c.body.ends_with("\r\n") ? "" : "\r\n"));
        EXPECT_EQ(read.defects, Lines{});
    }
}

// Sends that fail for TLS: the box says why, nothing arrives; the certificate
// of an unknown CA goes through when it is not checked.
TEST(MailDeliveryTls, FailuresShowTheBoxAndUncheckedCertificatesGoThrough)
{
    const scripted::TestCertificates &certificates = scripted::TestCertificates::Get();
    ASSERT_EQ(certificates.Error(), "");
    const struct {
        const char *name;
        scripted::TlsIdentity identity;
        TMtSecurity security;
        bool verify;
        QString box; // empty: the mail goes through
    } cases[] = {
        {"unknown_ca", certificates.UnknownCA(), secStartTLS, true,
         QStringLiteral("certificate verify failed: self-signed certificate in certificate chain")},
        {"other_name", certificates.OtherName(), secStartTLS, true,
         QStringLiteral("certificate verify failed: hostname mismatch")},
        {"plain_text_where_starttls_is_required", certificates.Server(), secNone, true,
         QStringLiteral("Must issue a STARTTLS command first\r\nСървърът изисква STARTTLS: задайте в "
                        "настройките за поща security=starttls.")},
        {"unknown_ca_not_checked", certificates.UnknownCA(), secStartTLS, false, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpOutbox outbox(TlsOptions("--starttls", c.identity));
        ASSERT_NE(outbox.Port(), 0) << outbox.Error();
        TMailSender sender(outbox.Port(), "localhost", "pellax@example.com", kRecivers, "user", "secret");
        sender.UseSecurity(c.security, c.verify, certificates.CAFile());
        ModalDriver::BoxSeen box;
        ModalDriver driver(c.box.isEmpty() ? std::deque<ModalDriver::Step>{}
                                           : std::deque<ModalDriver::Step>{ModalDriver::ReadBoxAndOk(box)});
        EXPECT_EQ(sender.SendMail("1", "<p>x</p>", "TLS"), c.box.isEmpty());
        EXPECT_TRUE(driver.Unexpected().isEmpty()) << driver.Unexpected().join(",").toStdString();
        EXPECT_EQ(box.text, c.box.isEmpty() ? QString() : kSendProblem + c.box);
        EXPECT_EQ(outbox.Mails().size(), c.box.isEmpty() ? 1u : 0u);
    }
}

} // namespace
