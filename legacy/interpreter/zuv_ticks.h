#pragma once

// The processor's time-stamp counter as a gate in front of the exact clock, for time slices that
// must end at the first check past their length. In a slice's last milliseconds the coarse clock
// can no longer tell, and reading the exact clock at every statement and compiled hit costs about
// three times a reading of the counter. The counter is used only where it is a clock: it runs at
// one rate on every core (the kernel reads the system clock itself from it), and that rate is
// measured in this process against the exact clock before the gate trusts it.

#include <cstdint>

namespace zuv {

class ZuvTicks
{
public:
    // The counter now; 0 where there is none.
    static std::uint64_t now()
    {
#if defined(__x86_64__)
        return __builtin_ia32_rdtsc();
#else
        return 0;
#endif
    }

    // For a slice whose counter was read at `startTicks`, before its exact start: a count before
    // which less than `ns` nanoseconds have certainly passed since that start. 1 where the counter
    // cannot tell (not a clock here, its rate not yet measured), so that every reading is past it.
    // Measures the rate as it goes: call it once a slice, where the exact clock decides anyway.
    static std::uint64_t certainlyWithin(std::uint64_t startTicks, std::int64_t ns);

    // Whether the counter serves as a clock on this machine (decided once a process).
    static bool usable();
};

// One slice's gate: started just before the slice's exact start (the counter then never shows
// less of the slice than it took), asked in the slice's last milliseconds.
class ZuvTickGate
{
public:
    void start()
    {
        m_start = ZuvTicks::now();
        m_within = 0;
    }
    // The counter at the start.
    std::uint64_t startTicks() const { return m_start; }
    // Whether less than `ns` has certainly passed since the start; false: the exact clock decides.
    // `ns` is the same at every question of one slice.
    bool certainlyWithin(std::int64_t ns)
    {
        if (m_within == 0)
            m_within = ZuvTicks::certainlyWithin(m_start, ns);
        return ZuvTicks::now() < m_within;
    }

private:
    std::uint64_t m_start = 0;
    std::uint64_t m_within = 0; // the count the slice is certainly not over before; 0 until asked
};

} // namespace zuv
