#include "engine/PlayerLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
struct RecordedWaits final : PlayerLock::WaitLog
{
    std::vector<std::chrono::nanoseconds> waits;
    void waited(std::chrono::nanoseconds duration) noexcept override { waits.push_back(duration); }
};

// The bench's wait figures come from this log, so it must see exactly the waits of the thread that
// installed it: nothing for a free lock, the holder's time for a taken one, nothing of other threads.
TEST(PlayerLockThreads, LogsOnlyTheContendedWaitsOfTheThreadThatInstalledIt)
{
    PlayerLock lock;
    RecordedWaits log;
    log.waits.reserve(4);
    PlayerLock::logWaitsOfThisThread(&log);

    {
        const std::lock_guard<PlayerLock> hold(lock);
    }
    EXPECT_TRUE(log.waits.empty()) << "a free lock was logged as a wait";

    std::atomic<bool> held{false};
    std::thread holder(
        [&]
        {
            const std::lock_guard<PlayerLock> hold(lock);
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        });
    while (!held)
        std::this_thread::yield();
    {
        const std::lock_guard<PlayerLock> hold(lock);
    }
    holder.join();
    ASSERT_EQ(log.waits.size(), 1u);
    EXPECT_GE(log.waits.front(), std::chrono::milliseconds(10));

    // The other thread waits for this one; its wait is not this thread's.
    std::atomic<bool> waiting{false};
    std::thread waiter;
    {
        const std::lock_guard<PlayerLock> hold(lock);
        waiter = std::thread(
            [&]
            {
                waiting = true;
                const std::lock_guard<PlayerLock> waiterHold(lock);
            });
        while (!waiting)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    waiter.join();
    EXPECT_EQ(log.waits.size(), 1u);

    PlayerLock::logWaitsOfThisThread(nullptr);
}
} // namespace
