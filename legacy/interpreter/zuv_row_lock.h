#pragma once

#include <atomic>
#include <cstdint>

namespace zuv {

// The lock of a row source: taken around every read of a row or field, nearly always by one thread
// alone, so that taking and giving it back are one atomic step each, without a call. A thread that
// finds it taken sleeps until it is given back (a futex wait), as with a mutex.
class ZuvRowLock
{
public:
    ZuvRowLock() = default;
    ZuvRowLock(const ZuvRowLock&) = delete;
    ZuvRowLock& operator=(const ZuvRowLock&) = delete;

    void lock()
    {
        std::uint32_t free = kFree;
        if (!m_state.compare_exchange_strong(free, kHeld, std::memory_order_acquire)) [[unlikely]]
            lockContended();
    }
    bool try_lock()
    {
        std::uint32_t free = kFree;
        return m_state.compare_exchange_strong(free, kHeld, std::memory_order_acquire);
    }
    void unlock()
    {
        // Only a holder that may have a sleeper behind it wakes one.
        if (m_state.exchange(kFree, std::memory_order_release) == kWaited) [[unlikely]]
            m_state.notify_one();
    }

private:
    static constexpr std::uint32_t kFree = 0;
    static constexpr std::uint32_t kHeld = 1;
    static constexpr std::uint32_t kWaited = 2; // held, and someone may sleep on it

    void lockContended()
    {
        // Taken this way it stays marked as waited for, so that giving it back wakes the next
        // sleeper, if there is one.
        while (m_state.exchange(kWaited, std::memory_order_acquire) != kFree)
            m_state.wait(kWaited, std::memory_order_relaxed);
    }

    std::atomic<std::uint32_t> m_state{kFree};
};

} // namespace zuv
