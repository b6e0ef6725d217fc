#include "legacy/interpreter/zuv_ticks.h"

#include "legacy/interpreter/zuv_runtime.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace zuv {

namespace {

// A counter that keeps one rate through power states and frequency changes, which the kernel keeps
// its own clock on: it does so only once it found the counter in step across the cores.
bool counterIsAClock()
{
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0x80000000, &a, &b, &c, &d) || a < 0x80000007)
        return false;
    __get_cpuid(0x80000007, &a, &b, &c, &d);
    if (!(d & (1u << 8)))
        return false;
    std::FILE* source = std::fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "r");
    if (!source)
        return false;
    char name[32] = {};
    const bool tsc = std::fgets(name, sizeof name, source) && std::strcmp(name, "tsc\n") == 0;
    std::fclose(source);
    return tsc;
#else
    return false;
#endif
}

struct Reading
{
    std::uint64_t ticks;
    std::int64_t ns;
};

// Below this span between two readings the rate is not trusted yet.
constexpr std::int64_t kLeastSpanNs = 20000000;

// Ticks per nanosecond in 32.32 fixed point, a thousandth below the rate measured since the first
// reading (0 until then): a rate taken low only has the exact clock asked sooner.
std::atomic<std::uint64_t> g_lowRate{0};

} // namespace

bool ZuvTicks::usable()
{
    static const bool usable = counterIsAClock();
    return usable;
}

std::uint64_t ZuvTicks::certainlyWithin(std::uint64_t startTicks, std::int64_t ns)
{
    if (ns <= 0 || startTicks == 0 || !usable())
        return 1;
    // The first reading takes the counter after the clock, every later one before it: a pause
    // between the two only ever makes the measured rate lower.
    static const Reading first = [] {
        const std::int64_t at = ZuvRuntime::exactNanoseconds();
        return Reading{now(), at};
    }();
    const std::uint64_t ticks = now();
    const Reading reading{ticks, ZuvRuntime::exactNanoseconds()};
    const std::int64_t span = reading.ns - first.ns;
    if (span >= kLeastSpanNs && reading.ticks > first.ticks) {
        const unsigned __int128 rate = (static_cast<unsigned __int128>(reading.ticks - first.ticks) << 32) / std::uint64_t(span);
        g_lowRate.store(std::uint64_t(rate - rate / 1000), std::memory_order_relaxed);
    }
    const std::uint64_t rate = g_lowRate.load(std::memory_order_relaxed);
    if (rate == 0)
        return 1;
    return startTicks + std::uint64_t((static_cast<unsigned __int128>(rate) * std::uint64_t(ns)) >> 32);
}

} // namespace zuv
