#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Asks a busy background worker to exit and checks that it ends within a second and that nothing
// it had in hand reaches the message thread afterwards.
inline void expectStopsQuicklyDeliveringNothing(juce::Thread& worker, const int& deliveries)
{
    ASSERT_TRUE(worker.isThreadRunning());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    worker.signalThreadShouldExit();
    EXPECT_TRUE(worker.waitForThreadToExit(1000));
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 1000.0);

    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(deliveries, 0);
}
