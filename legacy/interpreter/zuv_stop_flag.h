#pragma once

#include <atomic>
#include <cstdint>

namespace zuv {

class ZuvRuntime;

// `cancelled`: the stop a host asks for, from any thread, set and read as an atomic bool. Setting
// it also brings the runtime's next expression and statement checks forward to now: the evaluator
// then compares only its counts with them at every expression and statement, and reads the flag
// at the checks alone.
class ZuvStopFlag
{
public:
    ZuvStopFlag& operator=(bool stop)
    {
        store(stop);
        return *this;
    }
    void store(bool stop)
    {
        m_stop.store(stop);
        if (stop) {
            m_expressionsAt.store(0);
            m_stepsAt.store(0);
        }
    }
    bool load(std::memory_order order = std::memory_order_seq_cst) const { return m_stop.load(order); }
    operator bool() const { return load(); }

private:
    friend class ZuvRuntime;
    // A check point the running thread moves on: stored before the flag is read, as a stop stores
    // the flag before its check points, so one of the two always sees the other and a stop asked
    // meanwhile is never written over.
    void moveCheck(std::atomic<std::int64_t>& at, std::int64_t value)
    {
        at.store(value);
        if (m_stop.load())
            at.store(0, std::memory_order_relaxed);
    }
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_expressionsAt{0};
    std::atomic<std::int64_t> m_stepsAt{0};
};

} // namespace zuv
