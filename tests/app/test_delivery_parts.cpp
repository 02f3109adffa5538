// The parts of the delivery beside the main thread that need no server: the
// rate limit on an injected clock, the bounded queue between threads, and
// the delivery settings as the stored text gives them.
#include "uBoundedQueue.h"
#include "uMailSettings.h"
#include "uRateLimit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using ::testing::ThrowsMessage;

// Three a minute: three start at once, the fourth waits until the first is
// 60 s old, and each later one until the one three before it is.
TEST(RateLimit, AtMostSoManyStartsInAnySixtySeconds)
{
    auto now = std::chrono::steady_clock::time_point() + 1000s;
    TRateLimit limit(3, [&] { return now; });
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(limit.Wait(), 0ms);
        limit.Started();
        now += 10s;
    }
    EXPECT_EQ(limit.Wait(), 30s); // the first started 30 s ago
    now += 30s;
    EXPECT_EQ(limit.Wait(), 0ms);
    limit.Started();
    now += 1ms;
    EXPECT_EQ(limit.Wait(), 10s - 1ms); // the second started 50 s and 1 ms ago
    now += 1h;
    EXPECT_EQ(limit.Wait(), 0ms);

    TRateLimit none(0, [&] { return now; });
    for (int i = 0; i < 1000; ++i)
        none.Started();
    EXPECT_EQ(none.Wait(), 0ms);
}

// A full queue holds its producer; closing it lets both sides go, and what
// was in it is still taken.
TEST(BoundedQueue, HoldsAtMostItsCapacityAndClosingEndsTheWaits)
{
    TBoundedQueue<int> queue(2);
    EXPECT_TRUE(queue.Push(1));
    EXPECT_TRUE(queue.Push(2));
    std::atomic<bool> third{false};
    std::thread producer([&] { third = queue.Push(3); });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(third) << "a full queue took a third item";
    EXPECT_EQ(queue.Pop(), 1);
    producer.join();
    EXPECT_TRUE(third);
    EXPECT_EQ(queue.PopFor(10ms), 2);
    EXPECT_EQ(queue.PopFor(10ms), 3);
    EXPECT_EQ(queue.PopFor(10ms), std::nullopt);
    std::thread consumer([&] { EXPECT_EQ(queue.Pop(), std::nullopt); });
    queue.Close();
    consumer.join();
    EXPECT_FALSE(queue.Push(4));
}

TEST(DeliverySettings, WholeNumbersInTheirRangesOrTheDefaults)
{
    const std::vector<std::string> base = {"port=25", "recivers=a@b.c"};
    const auto read = [&](std::vector<std::string> extra) {
        extra.insert(extra.end(), base.begin(), base.end());
        return ReadMailSettings(extra);
    };
    const TMailSettings plain = read({});
    EXPECT_EQ(plain.sessions, 1);
    EXPECT_EQ(plain.mailsPerSession, 1);
    EXPECT_EQ(plain.maxPerMinute, 0);
    EXPECT_FALSE(plain.FastDelivery());
    const TMailSettings fast = read({"SESSIONS=8", "MailsPerSession=100", "maxperminute=60", "sessions=2"});
    EXPECT_EQ(fast.sessions, 8);
    EXPECT_EQ(fast.mailsPerSession, 100);
    EXPECT_EQ(fast.maxPerMinute, 60);
    EXPECT_TRUE(fast.FastDelivery());
    EXPECT_EQ(read({"sessions=", "mailspersession="}).sessions, 1);
    EXPECT_TRUE(read({"mailspersession=2"}).FastDelivery());

    const struct {
        const char *line;
        const char *message;
    } refused[] = {
        {"sessions=0", "Настройката за поща sessions трябва да е цяло число от 1 до 32, а е '0'."},
        {"sessions=33", "Настройката за поща sessions трябва да е цяло число от 1 до 32, а е '33'."},
        {"sessions=-1", "Настройката за поща sessions трябва да е цяло число от 1 до 32, а е '-1'."},
        {"sessions= 4", "Настройката за поща sessions трябва да е цяло число от 1 до 32, а е ' 4'."},
        {"mailspersession=0", "Настройката за поща mailspersession трябва да е цяло число, 1 или повече, а е '0'."},
        {"mailspersession=2.5", "Настройката за поща mailspersession трябва да е цяло число, 1 или повече, а е '2.5'."},
        {"maxperminute=x", "Настройката за поща maxperminute трябва да е цяло число, 0 или повече, а е 'x'."},
        {"maxperminute=12345678901", "Настройката за поща maxperminute трябва да е цяло число, 0 или повече, а е "
                                     "'12345678901'."},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.line);
        EXPECT_THAT([&] { read({c.line}); }, ThrowsMessage<EMailSettingError>(std::string(c.message)));
    }
}

} // namespace
