// Whole mails from the mail sender received by a real SMTP server process on
// 127.0.0.1 and read back with Python's email package.
#include "ModalDriver.h"
#include "MtCoderMIME.h"
#include "SmtpOutbox.h"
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

} // namespace
