// Mails carried one after another by one session, with PIPELINING groups
// when the server announces it, against scripted servers on loopback. A
// group's lines come before any of its replies: a client that waited for a
// reply between them would leave the server's script waiting, and the row
// would fail.
#include "ClientOnServer.h"
#include "MsgTestSupport.h"
#include "MtException.h"
#include "MtSMTP.h"
#include "MtSMTPPipeline.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scripted;

namespace {

using Lines = std::vector<std::string>;

void TwoRecipientMessage(TMtMessage &message)
{
    message.From.SetAddress("pellax@example.com");
    message.Recipients.SetAddressesText("ivan@example.org, maria@example.org");
    message.Subject = "Test";
    message.Date = TMtDateTime{2024, 3, 1, 9, 5, 3};
    message.SetBodyText("<p>one</p>");
}

// Opens the session on the server (a limit on each reply, so that a client
// that goes wrong fails the row instead of waiting) with the message.
void OpenWithMessage(TMtSMTP &smtp, TMtMessage &message, const ScriptedServer &server)
{
    smtp.SetHeloName("client.test");
    smtp.SetReadTimeout(3000);
    TwoRecipientMessage(message);
    OpenOn(smtp, server);
}

const Lines kOpenPipelining = {"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test",
                               "S: 250-PIPELINING", "S: 250 8BITMIME"};
const Lines kOpenPlain = {"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test", "S: 250 8BITMIME"};
const Lines kGroup = {"C: RSET", "C: MAIL FROM:<pellax@example.com>", "C: RCPT TO:<ivan@example.org>",
                      "C: RCPT TO:<maria@example.org>", "C: DATA"};
const Lines kText = {"C: From: pellax@example.com",
                     "C: Subject: Test",
                     "C: To: ivan@example.org, maria@example.org",
                     "C: Date: Fri, 1 Mar 2024 09:05:03 +0000",
                     "C: X-Priority: 3",
                     "C: X-Library: Dorvik Mail 1.00",
                     "C: ",
                     "C: <p>one</p>",
                     "C: ."};
const Lines kGroupTaken = {"S: 250 reset", "S: 250 sender ok", "S: 250 ivan ok", "S: 250 maria ok",
                           "S: 354 go on"};

struct PipelineCase
{
    const char *name;
    Lines dialogue;
    int mails;                    // Submit calls
    std::vector<std::string> errors; // the error of each mail, "" for a mail taken
    bool openAfter = true;        // the session is open after the last mail
    bool chained = false;         // each mail's end carries the next mail's commands
};

void PrintTo(const PipelineCase &c, std::ostream *os)
{
    *os << c.name;
}

class PipelineDialogue : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(PipelineDialogue, ClientSaysExactlyTheScriptedLines)
{
    const PipelineCase &c = GetParam();
    ScopedTimeZone zone("UTC0");
    std::vector<Step> script = Dialogue(c.dialogue);
    script.push_back(WaitForClose(2000));
    ScriptedServer server(script);

    TMtSMTP smtp;
    TMtMessage message;
    OpenWithMessage(smtp, message, server);
    TMtSMTPPipeline pipeline(smtp);
    std::vector<std::string> errors;
    for (int i = 0; i < c.mails; ++i) {
        try {
            pipeline.Submit(message, c.chained && i + 1 < c.mails ? &message : nullptr);
            errors.emplace_back();
        } catch (const EMtException &e) {
            errors.push_back(e.Message());
        }
    }
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(smtp.IsConnected(), c.openAfter);
    if (smtp.IsConnected())
        smtp.CloseConnection();
    EXPECT_EQ(server.Finish(), "");
    EXPECT_EQ(server.Received(), ClientText(c.dialogue));
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, PipelineDialogue,
    ::testing::Values(
        PipelineCase{"two_mails_in_groups",
                     kOpenPipelining + kGroup + kGroupTaken + kText + Lines{"S: 250 queued"} + kGroup + kGroupTaken +
                         kText + Lines{"S: 250 queued", "C: QUIT"},
                     2, {"", ""}},
        // The refused recipient fails its mail; DATA refused too, the session
        // goes on with the next mail's RSET.
        PipelineCase{"recipient_refused_in_the_middle",
                     kOpenPipelining + kGroup +
                         Lines{"S: 250 reset", "S: 250 sender ok", "S: 550 no such user ivan", "S: 250 maria ok",
                               "S: 554 no valid recipients"} +
                         kGroup + kGroupTaken + kText + Lines{"S: 250 queued", "C: QUIT"},
                     2, {"no such user ivan\r\n", ""}},
        // DATA taken although a recipient was refused: the text is not sent,
        // the connection is dropped, so that the server delivers nothing.
        PipelineCase{"recipient_refused_data_taken",
                     kOpenPipelining + kGroup +
                         Lines{"S: 250 reset", "S: 250 sender ok", "S: 550 no such user ivan", "S: 250 maria ok",
                               "S: 354 go on"},
                     1, {"no such user ivan\r\n"}, false},
        PipelineCase{"service_closing_mid_session",
                     kOpenPipelining + kGroup + kGroupTaken + kText + Lines{"S: 250 queued"} + kGroup +
                         Lines{"S: 421 closing down"},
                     2, {"", "closing down\r\n"}, false},
        // The next mail's group leaves with this one's end: one round trip
        // a mail.
        PipelineCase{"next_group_with_the_end_of_data",
                     kOpenPipelining + kGroup + kGroupTaken + kText + kGroup + Lines{"S: 250 queued"} +
                         kGroupTaken + kText + kGroup + Lines{"S: 250 queued"} + kGroupTaken + kText +
                         Lines{"S: 250 queued", "C: QUIT"},
                     3, {"", "", ""}, true, true},
        // The end refused: that mail fails; the next one's group, sent with
        // it, is read and the next mail goes on.
        PipelineCase{"end_refused_next_group_sent",
                     kOpenPipelining + kGroup + kGroupTaken + kText + kGroup + Lines{"S: 554 content refused"} +
                         kGroupTaken + kText + Lines{"S: 250 queued", "C: QUIT"},
                     2, {"content refused\r\n", ""}, true, true},
        PipelineCase{"without_pipelining_one_command_at_a_time",
                     kOpenPlain +
                         Lines{"C: RSET", "S: 250 reset", "C: MAIL FROM:<pellax@example.com>", "S: 250 ok",
                               "C: RCPT TO:<ivan@example.org>", "S: 250 ok", "C: RCPT TO:<maria@example.org>",
                               "S: 250 ok", "C: DATA", "S: 354 go on"} +
                         kText + Lines{"S: 250 queued", "C: QUIT"},
                     1, {""}}));

// A connection that the server drops in the middle of a group fails the
// mail with the connection's error, and the session is over.
TEST(PipelineDialogue, AConnectionDroppedMidGroupFailsTheMail)
{
    ScopedTimeZone zone("UTC0");
    ScriptedServer server(Dialogue(kOpenPipelining + kGroup + Lines{"S: 250 reset"}) + std::vector<Step>{Close()});
    TMtSMTP smtp;
    TMtMessage message;
    OpenWithMessage(smtp, message, server);
    TMtSMTPPipeline pipeline(smtp);
    EXPECT_THROW(pipeline.Submit(message), EMtException);
    EXPECT_FALSE(smtp.IsConnected());
    EXPECT_EQ(server.Finish(), "");
}

} // namespace
