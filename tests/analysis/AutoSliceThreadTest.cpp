/*
 * Tests the worker thread that computes boundaries and hands them to a completion callback through
 * the message loop. The callback belongs to an owner, which may let go of it, and the worker may
 * be stopped before or after its result is posted. In either case nothing may be delivered. The
 * message loop has to run for a delivery to take place, so the tests control when that can happen.
 */
#include "analysis/AutoSliceThread.h"
#include "support/MessagePump.h"
#include "support/SyntheticAudio.h"
#include "support/WorkerStopCheck.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

using namespace SyntheticAudio;

namespace
{
constexpr double rate = 44100.0;

// Stands in for the editor: owns the completion callback and records what reaches it.
struct Owner
{
    // The records are shared with the callback instead of being reached through the Owner, so they
    // stay valid however long the callback lives. They must be declared before completion, whose
    // initialiser copies these pointers.
    std::shared_ptr<int> deliveries = std::make_shared<int>(0);
    std::shared_ptr<AutoSliceResult> last = std::make_shared<AutoSliceResult>();
    std::shared_ptr<bool> onMessageThread = std::make_shared<bool>(false);
    std::shared_ptr<AutoSliceThread::Completion> completion = std::make_shared<AutoSliceThread::Completion>(
        [d = deliveries, l = last, m = onMessageThread](const AutoSliceResult& r)
        {
            ++*d;
            *l = r;
            *m = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
};

Onsets::SliceAnalyzerOptions options(int slices, const juce::String& method = "hfc")
{
    Onsets::SliceAnalyzerOptions o;
    o.targetCount = slices;
    o.method = method;
    o.optimizeWindowMs = 10.0;
    return o;
}
} // namespace

TEST(AutoSliceThread, DeliversBoundariesOnTheMessageThread)
{
    const auto hits = basicBeat(120.0, 2);
    Owner owner;
    AutoSliceThread worker(channelAsDoubles(drumBreak(hits, rate, 4.0)), rate, options(16), owner.completion);
    EXPECT_EQ(worker.getThreadName(), "AutoSliceThread");
    worker.startThread();
    pumpMessagesUntil([&] { return *owner.deliveries > 0; }, 10000);

    ASSERT_EQ(*owner.deliveries, 1);
    EXPECT_TRUE(*owner.onMessageThread);
    EXPECT_TRUE(owner.last->success);
    // Sixteen slices have seventeen boundaries, both ends included.
    EXPECT_EQ(owner.last->boundaries.size(), 17u);
}

TEST(AutoSliceThread, SilenceDeliversFailureAndNoCallbackRunsForAGoneOwner)
{
    Owner silentOwner;
    AutoSliceThread silent(channelAsDoubles(silence((int)rate * 2)), 0.0, options(8), silentOwner.completion);

    Owner goneOwner;
    // Watches the callback without keeping it alive, so it can show whether the worker holds on to
    // it.
    std::weak_ptr<AutoSliceThread::Completion> goneCallback = goneOwner.completion;
    AutoSliceThread orphaned(channelAsDoubles(drumBreak(basicBeat(120.0, 1), rate, 2.0)), rate, options(8),
                             goneOwner.completion);
    goneOwner.completion.reset(); // the owner closes while its worker runs

    // Both threads start after the reset, so the orphaned run has no callback to reach at any
    // point.
    silent.startThread();
    orphaned.startThread();
    pumpMessagesUntil([&] { return *silentOwner.deliveries > 0; }, 10000);
    ASSERT_TRUE(orphaned.waitForThreadToExit(10000));
    // Gives a message posted by the finished thread time to arrive; without this, the zero count
    // below would prove little.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    ASSERT_EQ(*silentOwner.deliveries, 1);
    EXPECT_FALSE(silentOwner.last->success);
    EXPECT_TRUE(goneCallback.expired());
    EXPECT_EQ(*goneOwner.deliveries, 0);
}

TEST(AutoSliceThread, StoppingMidJobEndsQuicklyAndDeliversNothing)
{
    // Two minutes of break in consensus mode: far longer than the stop allowance.
    const auto bar = channelAsDoubles(drumBreak(basicBeat(120.0, 1), rate, 2.0));
    std::vector<double> samples;
    // Sixty copies of a two-second bar make up the two minutes.
    for (int i = 0; i < 60; ++i)
        samples.insert(samples.end(), bar.begin(), bar.end());
    Owner owner;
    AutoSliceThread worker(std::move(samples), rate, options(16, "consensus"), owner.completion);
    worker.startThread();
    // Lets the thread get into its work, so that the stop meets a running job and not one that has
    // yet to begin.
    juce::Thread::sleep(100);
    expectStopsQuicklyDeliveringNothing(worker, *owner.deliveries);
}

TEST(AutoSliceThread, AResultAlreadyPostedIsDroppedOnceTheWorkerIsStopped)
{
    Owner owner;
    AutoSliceThread worker(channelAsDoubles(drumBreak(basicBeat(120.0, 1), rate, 2.0)), rate, options(8),
                           owner.completion);
    worker.startThread();
    // Waiting here blocks without dispatching messages, which keeps the posted result pending
    // until the exit flag is set.
    ASSERT_TRUE(worker.waitForThreadToExit(10000)); // posted, not yet delivered
    worker.signalThreadShouldExit();

    // Now the pending message gets its turn, and the flag set above must make it drop the result.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(*owner.deliveries, 0);
}
