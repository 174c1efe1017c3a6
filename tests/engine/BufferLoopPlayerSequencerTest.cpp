#include "engine/BufferLoopPlayer.h"
#include "engine/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace PlayerTestSupport;

namespace
{
// A silent ten-second buffer with one slice and a five-second crossfade: every step's new head is
// still fading in at the next step, so its fade counter tells how many samples ago it started.
void setUpStepProbe(BufferLoopPlayer& player, float bpm, double stepDuration, double swing,
                    double deviceRate = testRate)
{
    player.prepare(deviceRate, 512);
    player.installBuffer(makeConstant(1, 480000, 0.0f), testRate);
    player.resetSlicesEvenly(1);
    player.setCrossfadeSeconds(5.0f);
    player.setTargetBpm(bpm);
    player.setStepDuration(stepDuration);
    player.setSwingAmount(swing);
    player.setSequencerNumSteps(16);
    player.setSequencerEnabled(true, true);
}

// Renders `total` samples in blocks and returns the output sample at which each step started.
std::vector<long long> recordStepStarts(BufferLoopPlayer& player, long long total, int blockSize)
{
    std::vector<long long> starts;
    juce::AudioBuffer<float> out(1, blockSize);
    long long rendered = 0;
    int lastStep = -1;
    while (rendered < total)
    {
        const int n = static_cast<int>(std::min<long long>(blockSize, total - rendered));
        out.clear();
        player.processBlock(out, 0, n);
        rendered += n;
        const juce::ScopedLock sl(player.getLock());
        if (player.currentStep != lastStep)
        {
            lastStep = player.currentStep;
            starts.push_back(rendered - player.currentHead.fadeCounter);
        }
    }
    return starts;
}

std::vector<long long> intervals(const std::vector<long long>& starts)
{
    std::vector<long long> result;
    for (size_t i = 1; i < starts.size(); ++i)
        result.push_back(starts[i] - starts[i - 1]);
    return result;
}
} // namespace

TEST(BufferLoopPlayerSequencer, StepIntervalsFollowTempoDurationAndSwing)
{
    struct Case
    {
        const char* name;
        float bpm;
        double stepDuration;
        double swing;
        double deviceRate;
        std::vector<long long> expectedIntervals;
    };
    const Case cases[] = {
        {"eighth notes at 120", 120.0f, 1.0, 0.0, 48000.0, {12000, 12000, 12000, 12000}},
        {"swing 50 percent", 120.0f, 1.0, 0.25, 48000.0, {15000, 9000, 15000, 9000}},
        {"sixteenths at 300", 300.0f, 0.5, 0.0, 48000.0, {2400, 2400, 2400}},
        {"never shorter than 64 samples", 300.0f, 0.25, 0.0, 1000.0, {64, 64, 64}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferLoopPlayer player;
        setUpStepProbe(player, c.bpm, c.stepDuration, c.swing, c.deviceRate);
        long long total = 1;
        for (auto v : c.expectedIntervals)
            total += v;
        const auto starts = recordStepStarts(player, total, 16);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.front(), 0);
        EXPECT_EQ(intervals(starts), c.expectedIntervals);
    }
}

TEST(BufferLoopPlayerSequencer, TenMinutesOfSwungStepsStartOnTime)
{
    // 174 BPM, swing 37 %: every step starts on the first sample at or after its exact time (some of
    // those times are whole samples, which rounding error must not push one sample late).
    BufferLoopPlayer player;
    const double swing = 0.37 * 0.5;
    setUpStepProbe(player, 174.0f, 1.0, swing);
    const long long total = 10LL * 60 * 48000;
    const auto starts = recordStepStarts(player, total, 509);

    const long double stepLength = 1.0L * 60.0L / (174.0L * 2.0L) * 48000.0L;
    long double exact = 0.0L;
    size_t late = 0, early = 0;
    for (size_t n = 0; n < starts.size(); ++n)
    {
        const auto expected =
            static_cast<long long>(std::ceil(exact - 1e-6L)); // a millionth of a sample of rounding
        if (starts[n] > expected)
            ++late;
        if (starts[n] < expected)
            ++early;
        const int next = static_cast<int>((n + 1) % 16);
        exact += stepLength * (next % 2 != 0 ? 1.0L + swing : 1.0L - swing);
    }
    EXPECT_EQ(starts.size(), 3480u); // 174 eighth notes a minute
    EXPECT_EQ(late, 0u);
    EXPECT_EQ(early, 0u);
}

TEST(BufferLoopPlayerSequencer, OutputDoesNotDependOnBlockSize)
{
    auto renderAt = [](int blockSize)
    {
        BufferLoopPlayer player;
        player.rng.seed(7);
        load(player, makeSine(2, 96000, 330.0), 44100.0);
        player.resetSlicesEvenly(8);
        player.setCrossfadeSeconds(0.02f);
        player.setTargetBpm(174.0f);
        player.setSourceBpm(170.0f);
        player.setStepDuration(0.5);
        player.setSwingAmount(0.185);
        player.setSequencerNumSteps(16);
        player.randomizeSequenceOrder();
        player.setReverse(true);
        player.setSequencerEnabled(true, true);
        return render(player, 3 * 48000, blockSize);
    };

    const auto reference = renderAt(1);
    EXPECT_GT(reference.getMagnitude(0, 0, reference.getNumSamples()), 0.1f);
    for (const int blockSize : {37, 512, 4096})
    {
        const auto other = renderAt(blockSize);
        int firstDifference = -1;
        for (int i = 0; i < reference.getNumSamples() && firstDifference < 0; ++i)
            for (int c = 0; c < 2; ++c)
                if (reference.getSample(c, i) != other.getSample(c, i))
                    firstDifference = i;
        EXPECT_EQ(firstDifference, -1) << "block size " << blockSize;
    }
}

TEST(BufferLoopPlayerSequencer, StepOnTheWrapSampleDoesNotBleedTheWrappedAudio)
{
    // Slice 0 starts with a loud attack and loops in exactly one step; step 1 (silent slice 1) lands on
    // the sample where slice 0 wraps and restarts its attack. That restarted head has not faded in
    // yet, so it must leave without a sound.
    BufferLoopPlayer player;
    load(player, makeBuffer(1, 24000, [](int, int i) { return i < 12000 ? (i < 600 ? 1.0f : 0.1f) : 0.0f; }));
    player.resetSlicesEvenly(2);
    player.setCrossfadeSeconds(0.01f);
    player.setTargetBpm(120.0f);
    player.setStepDuration(1.0); // 12000 samples
    player.setSequencerNumSteps(2);
    player.setSequencerEnabled(true, true);

    const auto out = render(player, 14000, 64);
    EXPECT_GT(out.getMagnitude(0, 1000, 1000), 0.09f);         // slice 0 is sounding
    EXPECT_LT(out.getMagnitude(0, 12000, 2000), 0.1f + 1e-4f); // only the tail of slice 0 fades out
}

TEST(BufferLoopPlayerSequencer, RandomOrdersFollowTheDrawingRules)
{
    struct Case
    {
        int slices, steps;
        bool withReplacement;
    };
    const Case cases[] = {{8, 16, false}, {8, 5, false}, {3, 32, false}, {8, 16, true}, {1, 7, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.slices << " slices, " << c.steps << " steps, replacement " << c.withReplacement);
        BufferLoopPlayer player;
        player.resetSlicesEvenly(c.slices);
        player.setSequencerNumSteps(c.steps);
        player.setWithReplacement(c.withReplacement);
        for (int draw = 0; draw < 50; ++draw)
        {
            player.regenerateSequenceOrder();
            const juce::ScopedLock sl(player.getLock());
            const auto& order = player.sequenceOrder;
            ASSERT_EQ(static_cast<int>(order.size()), c.steps);
            for (int v : order)
                ASSERT_TRUE(v >= 0 && v < c.slices);
            if (!c.withReplacement)
                for (int from = 0; from < c.steps; from += c.slices)
                {
                    const int to = std::min(c.steps, from + c.slices);
                    const std::set<int> distinct(order.begin() + from, order.begin() + to);
                    ASSERT_EQ(static_cast<int>(distinct.size()), to - from) << "block from " << from;
                }
        }
    }
}

TEST(BufferLoopPlayerSequencer, StepMappingAppliesOrderOffsetAndFallback)
{
    struct Case
    {
        const char* name;
        std::vector<int> order;
        bool useOrder;
        int numSteps;
        int offset;
        int step;
        int expectedSlice;
        bool expectedStillUsesOrder;
    };
    const Case cases[] = {
        {"plain order wraps by slice count", {}, false, 16, 0, 13, 5, false},
        {"installed order", {3, 1, 4, 1, 5, 7, 2, 6}, true, 8, 0, 2, 4, true},
        {"jump of 3 from slice 6 of 8", {}, false, 8, 3, 6, 1, false},
        {"negative jump wraps", {}, false, 8, -3, 1, 6, false},
        {"order of another length falls back to plain order", {0, 0, 0, 0}, true, 8, 0, 6, 6, false},
        {"step beyond the order falls back", {0, 0}, true, 2, 0, 5, 5, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferLoopPlayer player;
        player.resetSlicesEvenly(8);
        const juce::ScopedLock sl(player.getLock());
        player.sequencerNumSteps = c.numSteps;
        player.setSequenceOrder(c.order, c.useOrder);
        player.pendingStepOffset = c.offset;
        player.stepFired = false;
        EXPECT_EQ(player.triggerSequencerStepAtIndexInternal(c.step), c.expectedSlice);
        EXPECT_EQ(player.useSequenceOrder, c.expectedStillUsesOrder);
        EXPECT_EQ(player.pendingStepOffset, 0);
        EXPECT_TRUE(player.stepFired.load());
    }
}

TEST(BufferLoopPlayerSequencer, JumpOffsetIsDroppedDuringAStutter)
{
    BufferLoopPlayer player;
    player.resetSlicesEvenly(8);
    const juce::ScopedLock sl(player.getLock());
    player.stutterActive = true;
    player.pendingStepOffset = 3;
    EXPECT_EQ(player.triggerSequencerStepAtIndexInternal(6), 6);
    EXPECT_EQ(player.pendingStepOffset, 0);
}

TEST(BufferLoopPlayerSequencer, ManualTriggerSwallowsTheNextStepButTheCounterMoves)
{
    BufferLoopPlayer player;
    setUpStepProbe(player, 120.0f, 1.0, 0.0);
    player.resetSlicesEvenly(4);
    render(player, 100, 100); // step 0 plays slice 0
    player.triggerSlice(2, true);
    EXPECT_TRUE(player.skipNextSequencerStep);

    render(player, 12000, 100); // step 1 is due inside this range
    const juce::ScopedLock sl(player.getLock());
    EXPECT_FALSE(player.skipNextSequencerStep);
    EXPECT_EQ(player.currentStep, 2);
    EXPECT_EQ(player.currentSlice, 2); // still the manual slice
}

TEST(BufferLoopPlayerSequencer, ExternalClockStepsWrapAndRespectTheSkipFlag)
{
    BufferLoopPlayer player;
    load(player, makeConstant(1, 48000, 0.1f));
    player.setSequencerNumSteps(8);
    player.setSequencerEnabled(true, true);

    player.triggerSequencerStepAtIndex(3); // ignored: no external clock
    EXPECT_EQ(player.currentSlice, -1);

    const juce::ScopedLock sl(player.getLock());
    player.externalClockActive = true;
    player.triggerSequencerStepAtIndex(-3);
    EXPECT_EQ(player.currentSlice, 5);
    EXPECT_EQ(player.currentStep, 6);
    EXPECT_DOUBLE_EQ(player.samplesToNextStep, 12000.0);

    player.skipNextSequencerStep = true;
    player.triggerSequencerStepAtIndex(6);
    EXPECT_EQ(player.currentSlice, 5);
    EXPECT_FALSE(player.skipNextSequencerStep);

    player.triggerSequencerStepAtIndex(15);
    EXPECT_EQ(player.currentSlice, 7);
    EXPECT_EQ(player.currentStep, 0);
}

TEST(BufferLoopPlayerSequencer, DisablingStopsAtOnceAndEnablingRegeneratesAnEmptyOrder)
{
    BufferLoopPlayer player;
    load(player, makeConstant(1, 48000, 0.5f));
    player.setSequencerEnabled(true, true);
    render(player, 2000, 500);
    EXPECT_TRUE(player.isPlaying);

    player.setSequencerEnabled(false, true);
    EXPECT_FALSE(player.isPlaying);
    const auto out = render(player, 512, 512);
    EXPECT_EQ(out.getMagnitude(0, 512), 0.0f);

    {
        const juce::ScopedLock sl(player.getLock());
        player.useSequenceOrder = true;
        player.sequenceOrder.clear();
    }
    player.setSequencerEnabled(true, false);
    const juce::ScopedLock sl(player.getLock());
    EXPECT_EQ(static_cast<int>(player.sequenceOrder.size()), player.sequencerNumSteps);
}
