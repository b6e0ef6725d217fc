#include "legacy/interpreter/zuv_row_lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace zuv {
namespace {

TEST(ZuvRowLockTest, IsHeldByOneAtATime)
{
    ZuvRowLock lock;
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
    {
        const std::lock_guard held(lock);
        EXPECT_FALSE(lock.try_lock());
    }
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

// Threads that take it in turn, many of them sleeping while another holds it, each see the
// others' changes whole: none is lost, and no thread is left asleep.
TEST(ZuvRowLockTest, ThreadsTakingItInTurnLoseNoChange)
{
    ZuvRowLock lock;
    long long counter = 0;
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                const std::lock_guard held(lock);
                const long long seen = counter;
                if (i % 64 == 0)
                    std::this_thread::yield(); // held a while: the others come to sleep on it
                counter = seen + 1;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, static_cast<long long>(kThreads) * kRounds);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

} // namespace
} // namespace zuv
