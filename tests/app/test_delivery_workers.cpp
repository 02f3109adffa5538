// The sessions of fast delivery against scripted servers: a session carries
// mailspersession mails, then QUIT and a new session; a 421 fails the mail
// in flight, and the next mail opens a new session.
#include "ScriptedServer.h"
#include "uDeliveryWorkers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scripted;

namespace {

// A session's opening with PIPELINING (the client's EHLO names this machine,
// and is read with the first mail's RSET), and one mail that the server
// takes: its group, the replies, the text up to "." (its Date differs each
// time) and the 250.
const std::vector<Step> kOpen = {Send("220 mail.test ESMTP\r\n"), Wait(200),
                                 Send("250-mail.test\r\n250 PIPELINING\r\n"), SkipTo("RSET")};
std::vector<Step> TakenMail(bool first)
{
    // The opening's SkipTo has read the first mail's RSET already.
    std::vector<Step> steps = first ? std::vector<Step>{} : std::vector<Step>{Expect("RSET")};
    return steps + std::vector<Step>{Expect("MAIL FROM:<pellax@example.com>"), Expect("RCPT TO:<ivan@example.org>"),
                                     Expect("DATA"), Send("250 r\r\n250 m\r\n250 i\r\n354 go\r\n"), SkipTo("."),
                                     Send("250 queued\r\n")};
}

TMailSettings Settings(int port, int mailsPerSession)
{
    TMailSettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    settings.sender = "pellax@example.com";
    settings.recivers = "ivan@example.org";
    settings.sessions = 1;
    settings.mailsPerSession = mailsPerSession;
    return settings;
}

// Keeps the sessions as busy as they may be (Capacity() mails in flight, so
// that a mail's commands go with the end of the one before it) and collects
// the answers.
std::vector<TDeliveryResult> SendAll(TDeliveryWorkers &workers, int mails)
{
    std::vector<TDeliveryResult> results;
    int given = 0;
    while (static_cast<int>(results.size()) < mails) {
        while (given < mails && given - static_cast<int>(results.size()) < workers.Capacity()) {
            ++given;
            workers.Send({given, "Subject " + std::to_string(given), "<p>body</p>", "1"});
        }
        const std::optional<TDeliveryResult> result = workers.Finished(std::chrono::milliseconds(5000));
        if (!result)
            break;
        results.push_back(*result);
    }
    return results;
}

// Two mails, then QUIT, on each of two sessions.
TEST(DeliveryWorkers, ASessionEndsWithQuitAfterItsMailsAndANewOneCarriesOn)
{
    ScriptedServer server(kOpen + TakenMail(true) + TakenMail(false) + std::vector<Step>{Expect("QUIT"), Close()}, 2);
    std::vector<TDeliveryResult> results;
    {
        TDeliveryWorkers workers(Settings(server.Port(), 2));
        results = SendAll(workers, 4);
    }
    EXPECT_EQ(server.Finish(), "");
    ASSERT_EQ(results.size(), 4u);
    for (const TDeliveryResult &result : results) {
        EXPECT_TRUE(result.sent) << result.id << ": " << result.error;
        EXPECT_EQ(result.sender, "pellax@example.com");
        EXPECT_EQ(result.recipients, "ivan@example.org");
    }
    EXPECT_EQ(server.Finish(), "");
}

// The server closes down in the middle of a session: that mail fails with
// its words, the next opens a new session.
TEST(DeliveryWorkers, AServiceClosingFailsTheMailInFlightAndTheNextOpensANewSession)
{
    ScriptedServer server(kOpen + TakenMail(true) +
                              std::vector<Step>{Expect("RSET"), Expect("MAIL FROM:<pellax@example.com>"),
                                                Expect("RCPT TO:<ivan@example.org>"), Expect("DATA"),
                                                Send("421 closing down\r\n"), Close()},
                          2);
    std::vector<TDeliveryResult> results;
    {
        TDeliveryWorkers workers(Settings(server.Port(), 100));
        results = SendAll(workers, 4);
    }
    ASSERT_EQ(results.size(), 4u);
    EXPECT_TRUE(results[0].sent);
    EXPECT_FALSE(results[1].sent);
    EXPECT_EQ(results[1].error.substr(0, 12), "closing down");
    EXPECT_TRUE(results[2].sent) << results[2].error;
    EXPECT_FALSE(results[3].sent);
    EXPECT_EQ(server.Finish(), "");
}

} // namespace
