// A queue between threads that holds at most a given number of items: a
// producer that finds it full waits, a consumer that finds it empty waits,
// and closing it ends both waits (consumers still take what is left).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

template <class T>
class TBoundedQueue
{
public:
    explicit TBoundedQueue(size_t capacity) : m_capacity(capacity > 0 ? capacity : 1) {}

    // Waits for room; false when the queue was closed (the item is dropped).
    bool Push(T item)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_notFull.wait(lock, [&] { return m_closed || m_items.size() < m_capacity; });
        if (m_closed)
            return false;
        m_items.push_back(std::move(item));
        m_notEmpty.notify_one();
        return true;
    }

    // Waits for an item; none once the queue is closed and empty.
    std::optional<T> Pop()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_notEmpty.wait(lock, [&] { return m_closed || !m_items.empty(); });
        return TakeLocked();
    }

    // Waits at most `limit` for an item; none when none came.
    std::optional<T> PopFor(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_notEmpty.wait_for(lock, limit, [&] { return m_closed || !m_items.empty(); });
        return TakeLocked();
    }

    // No more items are taken in; waiting producers and consumers go on.
    void Close()
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_closed = true;
        m_notFull.notify_all();
        m_notEmpty.notify_all();
    }

private:
    std::optional<T> TakeLocked()
    {
        if (m_items.empty())
            return std::nullopt;
        T item = std::move(m_items.front());
        m_items.pop_front();
        m_notFull.notify_one();
        return item;
    }

    const size_t m_capacity;
    std::mutex m_lock;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::deque<T> m_items;
    bool m_closed = false;
};
