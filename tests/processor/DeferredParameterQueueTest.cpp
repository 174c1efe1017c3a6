/*
 * Checks how parameter changes wait in a queue until they are drained, both on
 * DeferredParameterQueue itself and through the processor. The tests cover what a full queue
 * keeps, what the host hears through HostLog when repeated and gesture changes are delivered, and
 * whether a producer and a consumer thread agree on every accepted change. push() returns whether
 * it accepted a change, and the tests count on that result.
 */
#include "processor/DeferredParameterQueue.h"
#include "processor/VorloAudioProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Records what the host hears: values and gesture brackets, in order.
struct HostLog : juce::AudioProcessorListener
{
    std::vector<std::string> events;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        // std::to_string writes six decimals, so a value of 1 is logged as 1.000000; the expected
        // strings must match that form.
        events.push_back("set " + std::to_string(index) + " " + std::to_string(value));
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        events.push_back("begin " + std::to_string(index));
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        events.push_back("end " + std::to_string(index));
    }
};
} // namespace

TEST(DeferredParameterQueue, HoldsThirtyOneChangesAndDropsTheRestInOrder)
{
    VorloAudioProcessor processor;
    const auto& params = processor.getParameters();
    DeferredParameterQueue queue;
    int accepted = 0;
    for (int i = 0; i < 40; ++i)
        accepted += queue.push(dynamic_cast<juce::RangedAudioParameter*>(params[i]), 0.5f, false) ? 1 : 0;
    // Of 40 pushes the last nine are refused. The order check below shows that the earliest 31
    // stay, so a full queue never gives up an older change for a newer one.
    EXPECT_EQ(accepted, 31);
    EXPECT_FALSE(queue.push(nullptr, 0.5f, false));

    std::vector<int> delivered;
    queue.drain([&](const PendingParameterChange& c)
                { delivered.push_back(c.parameter->getParameterIndex()); });
    ASSERT_EQ(delivered.size(), 31u);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(delivered[static_cast<size_t>(i)], i);

    // A drain removes what it delivers, so a second one finds nothing.
    delivered.clear();
    queue.drain([&](const PendingParameterChange& c)
                { delivered.push_back(c.parameter->getParameterIndex()); });
    EXPECT_TRUE(delivered.empty());
}

TEST(DeferredParameterQueue, GesturesReachTheHostBracketedAndRepeatsWaitForTheTimer)
{
    VorloAudioProcessor processor;
    HostLog log;
    processor.addListener(&log);
    const int reverse = processor.params().parameter(Param::reverse)->getParameterIndex();
    const int steps = processor.params().parameter(Param::sequencerNumSteps)->getParameterIndex();

    processor.deferParameterChange(processor.params().parameter(Param::reverse), 1.0f, false);
    processor.deferParameterChange(processor.params().parameter(Param::sequencerNumSteps), 0.25f, true);
    // The callback re-queues a value that has not landed yet: the host hears it once per timer tick.
    for (int i = 0; i < 50; ++i)
        processor.deferParameterChange(processor.params().parameter(Param::reverse), 1.0f, false);
    processor.processDeferredChanges();

    // Changes arrive in the order they were first deferred, and only the one deferred with true
    // gets a begin and an end around it. The 50 repeats of the first change add no event.
    const std::vector<std::string> expected{
        "set " + std::to_string(reverse) + " 1.000000", "begin " + std::to_string(steps),
        "set " + std::to_string(steps) + " 0.250000", "end " + std::to_string(steps)};
    EXPECT_EQ(log.events, expected);

    log.events.clear();
    processor.deferParameterChange(processor.params().parameter(Param::reverse), 1.0f, false);
    processor.processDeferredChanges();
    EXPECT_EQ(log.events.size(), 1u) << "after a drain the same value is queued again";
    // The log is destroyed before the processor, being declared after it, so it must be removed as
    // a listener while it still exists.
    processor.removeListener(&log);
}

TEST(DeferredParameterQueue, ProducerAndConsumerOnTwoThreadsLoseNothingButOverflow)
{
    VorloAudioProcessor processor;
    auto* parameter = processor.params().parameter(Param::rate);
    DeferredParameterQueue queue;
    constexpr int total = 200000;
    std::atomic<bool> done{false};
    // A plain int is enough: only the producer writes it, and it is read after join(), which
    // orders the two threads.
    int accepted = 0;
    std::thread producer(
        [&]
        {
            for (int i = 0; i < total; ++i)
                accepted += queue.push(parameter, static_cast<float>(i) / total, (i % 2) == 0) ? 1 : 0;
            done = true;
        });

    int delivered = 0;
    // Pushed values rise strictly from 0, so starting at -1 lets the first one pass. Refused
    // pushes leave gaps but cannot break the rising order.
    float last = -1.0f;
    bool ordered = true;
    bool gestureMatches = true;
    const auto take = [&](const PendingParameterChange& c)
    {
        ++delivered;
        ordered = ordered && c.normalisedValue > last;
        last = c.normalisedValue;
        // Recovers the loop index from the value, 0.25 * 200000 = 50000 for example. Rounding
        // absorbs the float error, and an even index must have arrived as a gesture.
        const int i = static_cast<int>(std::lround(c.normalisedValue * total));
        gestureMatches =
            gestureMatches && ((i % 2 == 0) == (c.state == PendingParameterChange::setValueAsGesture));
    };
    while (!done)
        queue.drain(take);
    producer.join();
    // The producer can finish just after the loop's last drain, so whatever is still queued is
    // collected here before the counts are compared.
    queue.drain(take);

    EXPECT_EQ(delivered, accepted);
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(gestureMatches);
}
