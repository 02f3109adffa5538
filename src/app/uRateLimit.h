// A limit on how many mails start in any 60 seconds, for relays with quotas:
// the start times of the last N mails are kept, and one more may start when
// the oldest of them lies 60 seconds back.
#pragma once

#include <chrono>
#include <deque>
#include <functional>

class TRateLimit
{
public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;

    // At most perMinute starts in any 60 seconds; 0 for no limit. The clock
    // is the steady clock unless a test gives its own.
    explicit TRateLimit(int perMinute, TClock clock = &std::chrono::steady_clock::now);

    // How long from now until a mail may start; zero when it may now.
    std::chrono::milliseconds Wait() const;
    // A mail starts now.
    void Started();

private:
    int m_perMinute;
    TClock m_clock;
    std::deque<std::chrono::steady_clock::time_point> m_starts; // at most m_perMinute, oldest first
};
