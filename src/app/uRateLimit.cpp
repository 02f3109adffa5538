/*
 * Throttles mail starts with a sliding window over the last perMinute start times: Wait reads the
 * window and Started adds to it.
 */
#include "uRateLimit.h"

namespace {

constexpr std::chrono::seconds kWindow(60);

} // namespace

TRateLimit::TRateLimit(int perMinute, TClock clock) : m_perMinute(perMinute), m_clock(std::move(clock))
{
}

std::chrono::milliseconds TRateLimit::Wait() const
{
    if (m_perMinute <= 0 || static_cast<int>(m_starts.size()) < m_perMinute)
        return std::chrono::milliseconds(0);
    const auto free = m_starts.front() + kWindow;
    const auto now = m_clock();
    if (free <= now)
        return std::chrono::milliseconds(0);
    // The wait is rounded up so it never ends before the slot frees. With perMinute 2 and starts
    // at 0 s and 10 s, a call at 30 s returns 30000 ms.
    return std::chrono::ceil<std::chrono::milliseconds>(free - now);
}

void TRateLimit::Started()
{
    if (m_perMinute <= 0)
        return;
    m_starts.push_back(m_clock());
    while (static_cast<int>(m_starts.size()) > m_perMinute)
        m_starts.pop_front();
}
