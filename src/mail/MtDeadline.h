// A point in time by which something must be done, on the monotonic clock.
// Header-only.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>

class TMtDeadline
{
public:
    // No deadline: never expires.
    TMtDeadline() = default;
    // The deadline timeoutMs from now; 0 or less means none.
    static TMtDeadline After(int timeoutMs)
    {
        TMtDeadline deadline;
        if (timeoutMs > 0) {
            deadline.m_set = true;
            deadline.m_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        }
        return deadline;
    }

    bool IsSet() const { return m_set; }
    // Milliseconds left, rounded up, 0 once passed; INT_MAX without one.
    int RemainingMs() const
    {
        if (!m_set)
            return INT_MAX;
        const auto left = m_at - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return 0;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::min<long long>(ms, INT_MAX));
    }

private:
    bool m_set = false;
    std::chrono::steady_clock::time_point m_at;
};
