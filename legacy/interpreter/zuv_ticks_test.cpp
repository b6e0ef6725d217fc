#include "legacy/interpreter/zuv_ticks.h"

#include "legacy/interpreter/zuv_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zuv {
namespace {

// Where the counter is no clock, or its rate is not measured yet, every reading is past the count
// it gives: the exact clock decides.
TEST(ZuvTicksTest, ACounterThatCannotTellLetsTheExactClockDecide)
{
    EXPECT_EQ(ZuvTicks::certainlyWithin(0, 5000000), 1u);
    EXPECT_EQ(ZuvTicks::certainlyWithin(ZuvTicks::now(), 0), 1u);
    if (!ZuvTicks::usable())
        EXPECT_EQ(ZuvTicks::certainlyWithin(ZuvTicks::now(), 5000000), 1u);
}

// Before the count it gives, less than the slice has passed on the exact clock; and the count is
// not so cautious that the exact clock is asked long before the slice's end.
TEST(ZuvTicksTest, BeforeItsCountASliceIsNeverOverAndItsCountComesNearTheEnd)
{
    if (!ZuvTicks::usable())
        GTEST_SKIP() << "the processor's counter is not a clock on this machine";
    // The rate is measured over 20 ms from the first question.
    const std::int64_t calibrating = ZuvRuntime::exactNanoseconds();
    while (ZuvRuntime::exactNanoseconds() - calibrating < 25000000)
        ZuvTicks::certainlyWithin(ZuvTicks::now(), 5000000);
    // A busy machine may put the test off the processor right before a slice's count ends, so
    // slices are taken until one shows how near its end the count comes (each is still checked).
    std::int64_t latestWithin = 0;
    for (int slice = 0; slice < 60 && latestWithin <= 4000000; ++slice) {
        const std::uint64_t startTicks = ZuvTicks::now();
        const std::int64_t start = ZuvRuntime::exactNanoseconds();
        const std::uint64_t within = ZuvTicks::certainlyWithin(startTicks, 5000000);
        ASSERT_GT(within, startTicks);
        std::int64_t lastWithin = 0;
        for (;;) {
            // The exact clock first: a reading of the counter after it is no earlier.
            const std::int64_t at = ZuvRuntime::exactNanoseconds() - start;
            if (ZuvTicks::now() >= within)
                break;
            ASSERT_LT(at, 5000000) << "inside the count but past the slice, slice " << slice;
            lastWithin = at;
        }
        latestWithin = std::max(latestWithin, lastWithin);
    }
    // The count is not so cautious that most of a slice goes to the exact clock: it ends in the
    // last 30 % of the slice, in one slice at least. The rate was measured once, over 25 ms of a
    // machine that may be loaded at twice its cores, and a rate read a few percent slow there moves
    // every count that much earlier; how near the end it comes on a quiet machine is a matter for
    // the interpreter's benchmarks.
    EXPECT_GT(latestWithin, 3500000);
}

} // namespace
} // namespace zuv
