#include "processor/OneShotTimer.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// JUCE's timer thread sleeps up to 100 ms between checks and counts that sleep against a timer
// started meanwhile; the pump before each start lets it fall asleep first.
TEST(OneShotTimer, FiresOnceAndNeverBeforeItsDelay)
{
    for (const int delayMs : {5, 40, 150})
    {
        std::vector<double> fired;
        OneShotTimer timer([&] { fired.push_back(now()); });
        pumpMessages(60);
        const double start = now();
        timer.start(delayMs);
        pumpMessagesUntil([&] { return !fired.empty(); }, 3000);
        pumpMessages(delayMs + 30);
        ASSERT_EQ(fired.size(), 1u) << delayMs;
        EXPECT_GE(fired.front() - start, delayMs - 1) << delayMs; // whole-millisecond timers
        EXPECT_FALSE(timer.isRunning());
    }
}

TEST(OneShotTimer, RestartingPostponesAndStoppingCancels)
{
    std::vector<double> fired;
    OneShotTimer timer([&] { fired.push_back(now()); });
    timer.start(80);
    pumpMessages(40);
    const double restart = now();
    timer.start(80);
    pumpMessagesUntil([&] { return !fired.empty(); }, 3000);
    ASSERT_EQ(fired.size(), 1u);
    // JUCE counts timers in whole milliseconds, so a delay can end up to one short of this clock.
    EXPECT_GE(fired.front() - restart, 79.0);

    timer.start(20);
    timer.stop();
    pumpMessages(80);
    EXPECT_EQ(fired.size(), 1u);
}
} // namespace
