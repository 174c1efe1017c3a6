#include "engine/BufferLoopPlayer.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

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
    Settings settings;
    // A fade is cut to the length of its slice, which is why the buffer is long and has one slice:
    // at 48 kHz the fade takes 240000 samples and fits in the 480000. Steps must lie closer
    // together than the fade, or the counter no longer tells their age.
    settings.voice.crossfadeSeconds = 5.0f;
    settings.sequencer.stepDuration = stepDuration;
    settings.sequencer.swing = swing;
    settings.sequencer.numSteps = 16;
    settings.apply(player);
    // Tempo and settings go in before the sequencer is enabled, so that the first step already
    // runs on them.
    player.setTargetBpm(bpm);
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
        const auto s = player.getPlaybackSnapshot();
        if (s.sequencer.currentStep != lastStep)
        {
            lastStep = s.sequencer.currentStep;
            starts.push_back(rendered - s.current.head.fadeCounter);
        }
    }
    return starts;
}

std::vector<long long> intervals(const std::vector<long long>& starts)
{
    std::vector<long long> result;
    // Starting at 1 gives one interval fewer than there are starts, and an empty result for no
    // start or a single one.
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
    // A step duration of 1.0 is half a beat: 60 / 120 / 2 * 48000 = 12000 samples. Swing lengthens
    // the way to an odd step and shortens the way to an even one, so 0.25 gives 12000 * 1.25 =
    // 15000, then 12000 * 0.75 = 9000. The last row works out at 25 samples, which the lower limit
    // raises to 64.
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
        // The extra sample lets the final step start. With intervals adding up to 48000 it falls
        // on sample 48000, which is rendered only if the total is 48001.
        long long total = 1;
        for (auto v : c.expectedIntervals)
            total += v;
        const auto starts = recordStepStarts(player, total, 16);
        // Has to be an ASSERT, because front() on an empty vector is undefined.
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
    // 509 is prime, so steps land at ever different places inside the blocks rather than on their
    // edges.
    const auto starts = recordStepStarts(player, total, 509);

    // The exact time is kept in long double so that its own rounding, added up over thousands of
    // steps, stays well below the tolerance used in the loop. One step is 240000 / 29, about
    // 8275.86 samples.
    const long double stepLength = 1.0L * 60.0L / (174.0L * 2.0L) * 48000.0L;
    long double exact = 0.0L;
    size_t late = 0, early = 0;
    for (size_t n = 0; n < starts.size(); ++n)
    {
        // Step 1 is due at about 9806.90 and so must start on sample 9807. Step 58 is due at
        // exactly 480000, because swing cancels out over each pair of steps; without the small
        // subtraction, a sum a hair above that would round up to 480001.
        const auto expected =
            static_cast<long long>(std::ceil(exact - 1e-6L)); // a millionth of a sample of rounding
        if (starts[n] > expected)
            ++late;
        if (starts[n] < expected)
            ++early;
        // The interval belongs to the step it leads to: long before an odd step, short before an
        // even one. The sequence length of 16 is even, so wrapping from step 15 to 0 does not
        // break the alternation.
        const int next = static_cast<int>((n + 1) % 16);
        exact += stepLength * (next % 2 != 0 ? 1.0L + swing : 1.0L - swing);
    }
    // Steps 0 to 3479 fit. The next one would be due on sample 28800000, exactly the end of the
    // rendered range, and so does not start.
    EXPECT_EQ(starts.size(), 3480u); // 174 eighth notes a minute
    EXPECT_EQ(late, 0u);
    EXPECT_EQ(early, 0u);
}

TEST(BufferLoopPlayerSequencer, OutputDoesNotDependOnBlockSize)
{
    auto renderAt = [](int blockSize)
    {
        BufferLoopPlayer player;
        // The same seed has to be set before the settings ask for a random order; otherwise each
        // render could play different slices and the comparison would mean nothing.
        player.seedRandom(7);
        load(player, makeSine(2, 96000, 330.0), 44100.0);
        Settings settings;
        settings.voice.evenSlices = 8;
        settings.voice.crossfadeSeconds = 0.02f;
        settings.voice.sourceBpm = 170.0f;
        settings.voice.reverse = true;
        settings.sequencer.stepDuration = 0.5;
        settings.sequencer.swing = 0.185;
        settings.sequencer.numSteps = 16;
        settings.sequencer.randomizeOrder = true;
        settings.apply(player);
        player.setTargetBpm(174.0f);
        player.setSequencerEnabled(true, true);
        return render(player, 3 * 48000, blockSize);
    };

    // With blocks of one sample, no step, wrap or fade can fall inside a block, so this render is
    // the reference for the larger sizes.
    const auto reference = renderAt(1);
    // Guards against an empty success: two silent renders would also be equal.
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
    // The attack of 600 samples is longer than the 480-sample fade, so a restarted slice 0 would
    // stay at full level all through its fade and be easy to tell from the 0.1 tail.
    load(player, makeBuffer(1, 24000, [](int, int i) { return i < 12000 ? (i < 600 ? 1.0f : 0.1f) : 0.0f; }));
    player.resetSlicesEvenly(2);
    Settings settings;
    settings.voice.crossfadeSeconds = 0.01f;
    settings.sequencer.stepDuration = 1.0; // 12000 samples
    settings.sequencer.numSteps = 2;
    settings.apply(player);
    player.setTargetBpm(120.0f);
    player.setSequencerEnabled(true, true);

    const auto out = render(player, 14000, 64);
    EXPECT_GT(out.getMagnitude(0, 1000, 1000), 0.09f);         // slice 0 is sounding
    // The bound is the level of slice 0 at its end. Slice 1 is silent, so anything louder than 0.1
    // would have to come from the restarted attack.
    EXPECT_LT(out.getMagnitude(0, 12000, 2000), 0.1f + 1e-4f); // only the tail of slice 0 fades out
}

TEST(BufferLoopPlayerSequencer, ManualTriggerSwallowsTheNextStepButTheCounterMoves)
{
    BufferLoopPlayer player;
    setUpStepProbe(player, 120.0f, 1.0, 0.0);
    player.resetSlicesEvenly(4);
    render(player, 100, 100); // step 0 plays slice 0
    player.triggerSlice(2, true);
    EXPECT_TRUE(player.getPlaybackSnapshot().sequencer.skipsNextStep);

    render(player, 12000, 100); // step 1 is due inside this range
    const auto s = player.getPlaybackSnapshot();
    EXPECT_FALSE(s.sequencer.skipsNextStep);
    EXPECT_EQ(s.sequencer.currentStep, 2);
    EXPECT_EQ(s.voice.currentSlice, 2); // still the manual slice
}

TEST(BufferLoopPlayerSequencer, ExternalClockStepsWrapAndRespectTheSkipFlag)
{
    BufferLoopPlayer player;
    load(player, makeConstant(1, 48000, 0.1f));
    Settings settings;
    settings.sequencer.numSteps = 8;
    settings.apply(player);
    player.setSequencerEnabled(true, true);

    player.triggerSequencerStepAtIndex(3); // ignored: no external clock
    EXPECT_EQ(player.getPlaybackSnapshot().voice.currentSlice, -1);

    player.setSyncFlags(false, true);
    player.triggerSequencerStepAtIndex(-3);
    auto s = player.getPlaybackSnapshot();
    EXPECT_EQ(s.voice.currentSlice, 5);
    EXPECT_EQ(s.sequencer.currentStep, 6);
    EXPECT_DOUBLE_EQ(s.sequencer.samplesToNextStep, 12000.0);

    player.triggerSlice(4, true); // a manual trigger swallows the next step
    ASSERT_TRUE(player.getPlaybackSnapshot().sequencer.skipsNextStep);
    player.triggerSequencerStepAtIndex(6);
    s = player.getPlaybackSnapshot();
    EXPECT_EQ(s.voice.currentSlice, 4);
    EXPECT_FALSE(s.sequencer.skipsNextStep);

    player.triggerSequencerStepAtIndex(15);
    s = player.getPlaybackSnapshot();
    EXPECT_EQ(s.voice.currentSlice, 7);
    EXPECT_EQ(s.sequencer.currentStep, 0);
}

TEST(BufferLoopPlayerSequencer, DisablingStopsAtOnceAndEnablingRegeneratesAnEmptyOrder)
{
    BufferLoopPlayer player;
    load(player, makeConstant(1, 48000, 0.5f));
    player.setTargetBpm(120.0f);
    player.setSequencerEnabled(true, true);
    render(player, 2000, 500);
    EXPECT_TRUE(player.getPlaybackSnapshot().voice.playing);

    player.setSequencerEnabled(false, true);
    EXPECT_FALSE(player.getPlaybackSnapshot().voice.playing);
    const auto out = render(player, 512, 512);
    EXPECT_EQ(out.getMagnitude(0, 512), 0.0f);

    player.installStepOrder(nullptr, 0, true, 8);
    player.setSequencerEnabled(true, false);
    EXPECT_EQ(static_cast<int>(player.getSequenceOrder().size()),
              player.getPlaybackSnapshot().sequencer.numSteps);
    EXPECT_TRUE(player.getPlaybackSnapshot().sequencer.usesOrder);
}
