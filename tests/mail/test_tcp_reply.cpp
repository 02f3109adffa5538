// Commands and replies on a connection: collecting the lines of one reply,
// parsing its code and texts, and the reply error.
#include "ClientOnServer.h"
#include "MtException.h"
#include "MtTCPClient.h"
#include "ScriptedServer.h"
#include "TransportErrors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scripted;

namespace {

TEST(TcpReply, RepliesAreCollectedParsedAndChecked)
{
    using Texts = std::vector<std::string>;
    const struct {
        const char *name;
        std::string reply;
        int accepted; // -1: any reply
        int code;
        Texts texts;
        std::string error; // message of the reply error, empty when accepted
    } cases[] = {
        {"one line", "250 ok\r\n", 250, 250, {"ok"}, ""},
        {"four lines, complete at the fourth",
         "250-mail.example greets you\r\n250-AUTH LOGIN PLAIN\r\n250-AUTH=LOGIN\r\n250 SIZE\r\n", -1, 250,
         {"mail.example greets you", "AUTH LOGIN PLAIN", "AUTH=LOGIN", "SIZE"}, ""},
        {"blank lines and spaces around a line", "\r\n   \r\n\t\r\n  220 ready  \r\n", 220, 220, {"ready"}, ""},
        {"refused: one line", "550 No such user\r\n", 250, 550, {"No such user"}, "No such user\r\n"},
        {"refused: two lines", "554-Rejected\r\n554 Try later\r\n", 354, 554, {"Rejected", "Try later"},
         "Rejected\r\nTry later\r\n"},
        {"a code that is no integer is 0", "abc what\r\n", -1, 0, {"what"}, ""},
        {"a code that is no integer is refused", "abc what\r\n", 250, 0, {"what"}, "what\r\n"},
        {"end marker without regard to case", "abc-first\r\nABC last\r\n", -1, 0, {"first", "last"}, ""},
        {"a short line ends a reply", "250-first\r\n25\r\n", -1, 250, {"first", ""}, ""},
        {"a line of the code alone", "250\r\n", 250, 250, {""}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // After the reply the server sends one more, which must stay for the
        // next read: the reply ended where it should.
        ScriptedServer server({Expect("CMD"), Send(c.reply + "221 next\r\n"), WaitForClose(2000)});
        TMtTCPClient client;
        OpenOn(client, server);
        if (c.error.empty())
            EXPECT_EQ(client.SendCommand("CMD", c.accepted), c.code);
        else
            EXPECT_THAT([&] { client.SendCommand("CMD", c.accepted); }, ThrowsReplyError(c.code, c.error));
        EXPECT_EQ(client.LastReply().NumericCode(), c.code);
        EXPECT_EQ(client.LastReply().Text(), c.texts);
        EXPECT_EQ(client.ReadReply({221}), 221);
        EXPECT_EQ(client.LastReply().Text(), Texts{"next"});
    }
}

} // namespace
