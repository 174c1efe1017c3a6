#include "processor/HostTransportSync.h"
#include "support/RecordingSequencer.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double sampleRate = 48000.0;

// Plays a host timeline block by block; the host reports the position of each block's first sample.
struct Host
{
    HostTransportSync sync;
    RecordingSequencer sequencer;
    int64_t samplePos = 0;
    double ppq = 0.0;
    double bpm = 120.0;
    double swing = 0.0;
    double stepDuration = 1.0;
    bool playing = true;
    bool internalMode = true;
    // Like most hosts, positions come from the sample count since the last tempo change.
    double anchorPpq = 0.0;
    int64_t anchorSample = 0;
    double anchorBpm = 120.0;

    void block(int numSamples)
    {
        HostTransportSync::Block b;
        b.hasPosition = b.hasPpq = true;
        b.playing = playing;
        b.internalMode = internalMode;
        if (bpm != anchorBpm || ppq != positionNow())
        {
            anchorPpq = ppq;
            anchorSample = samplePos;
            anchorBpm = bpm;
        }
        b.ppq = ppq;
        b.bpm = bpm;
        b.sampleRate = sampleRate;
        b.numSamples = numSamples;
        b.swing = swing;
        b.stepDuration = stepDuration;
        sequencer.now = samplePos;
        const auto drive = sync.beginBlock(b, sequencer);
        sequencer.setSyncFlags(drive.hostSyncActive, false);
        sequencer.setSequencerEnabled(drive.sequencerRuns, true);
        for (int s = sync.nextBoundarySample(); s >= 0; s = sync.nextBoundarySample())
        {
            EXPECT_LT(s, numSamples);
            sequencer.now = samplePos + s;
            sync.fireBoundary(sequencer);
        }
        samplePos += numSamples;
        if (playing)
            ppq = positionNow();
    }

    double positionNow() const
    {
        return anchorPpq + static_cast<double>(samplePos - anchorSample) * anchorBpm / 60.0 / sampleRate;
    }
};

// Sample of step n's exact time, rounded up, from the step lengths in 1/29ths of a sample at
// 174 BPM (an eighth note is 240000/29 samples).
std::vector<int64_t> expectedStepSamples174(int count, int swingPercentTimesTwo)
{
    // s = swingPercent * 0.5 / 100 = swingPercentTimesTwo / 400 ... kept integral below.
    std::vector<int64_t> out;
    int64_t t = 0; // in units of 1 / (29 * 400) samples
    const int64_t base = 240000LL * 400;
    for (int n = 0; n < count; ++n)
    {
        out.push_back((t + 29 * 400 - 1) / (29 * 400));
        const int next = n + 1;
        const int64_t factor = next % 2 == 1 ? 400 + swingPercentTimesTwo : 400 - swingPercentTimesTwo;
        t += base / 400 * factor;
    }
    return out;
}
} // namespace

TEST(HostTransportSync, TenMinutesOfStepsLandOnTheirSampleAtAnyBlockSize)
{
    struct Case
    {
        const char* name;
        std::function<int(int)> blockSize;
    };
    const Case cases[] = {
        {"64", [](int) { return 64; }},
        {"2048", [](int) { return 2048; }},
        {"varying", [](int i) { return 1 + (i * 7919) % 1500; }},
    };
    // 174 BPM, swing 37 %: s = 0.185 = 74 / 400.
    const auto expected = expectedStepSamples174(72000, 74);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Host host;
        host.bpm = 174.0;
        host.swing = 37.0 * 0.5 / 100.0;
        const int64_t total = static_cast<int64_t>(sampleRate * 600.0);
        for (int i = 0; host.samplePos < total; ++i)
            host.block(c.blockSize(i));

        const auto& times = host.sequencer.stepTimes;
        size_t expectedCount = 0;
        while (expectedCount < expected.size() && expected[expectedCount] < host.samplePos)
            ++expectedCount;
        ASSERT_EQ(times.size(), expectedCount);
        int wrong = 0;
        for (size_t n = 0; n < times.size(); ++n)
            if (times[n] != expected[n] && ++wrong < 5)
                ADD_FAILURE() << "step " << n << " at " << times[n] << ", expected " << expected[n];
        EXPECT_EQ(wrong, 0);
    }
}

TEST(HostTransportSync, ExactTempoBoundariesFireOnTheirOwnSample)
{
    // 120 BPM at 48 kHz: an eighth note is exactly 12000 samples, a boundary every 12000.
    for (int blockSize : {100, 480, 4096})
    {
        Host host;
        while (host.samplePos < 48000 * 30)
            host.block(blockSize);
        const auto& times = host.sequencer.stepTimes;
        ASSERT_EQ(static_cast<int64_t>(times.size()), (host.samplePos + 11999) / 12000) << blockSize;
        for (size_t n = 0; n < times.size(); ++n)
            ASSERT_EQ(times[n], static_cast<int64_t>(n) * 12000) << blockSize;
    }
}

TEST(HostTransportSync, LoopJumpBackPlaysOneStepAndRestartsTheGrid)
{
    struct Case
    {
        double from, loopEnd, loopStart;
    };
    // An ordinary loop, and one inside a count-in (positions below -1 are real positions too).
    const Case cases[] = {{14.0, 16.0, 0.0}, {-4.0, -2.0, -4.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "loop " << c.loopEnd << " to " << c.loopStart);
        Host host;
        host.ppq = c.from;
        while (host.ppq < c.loopEnd - 1e-9)
            host.block(500); // 500 samples = 0.02083 quarter notes at 120 BPM; lands before the loop end
        const size_t before = host.sequencer.stepTimes.size();
        const int64_t jumpAt = host.samplePos;

        host.ppq = c.loopStart;
        host.block(500);
        ASSERT_EQ(host.sequencer.stepTimes.size(), before + 1);
        EXPECT_EQ(host.sequencer.stepTimes.back(), jumpAt);
        EXPECT_DOUBLE_EQ(host.sync.nextStepPpq(), c.loopStart + 0.5);

        while (host.samplePos < jumpAt + 12000 + 500)
            host.block(500);
        ASSERT_EQ(host.sequencer.stepTimes.size(), before + 2);
        EXPECT_EQ(host.sequencer.stepTimes.back(), jumpAt + 12000);
    }
}

TEST(HostTransportSync, StepsFollowTheHostsEighthNotesWhereverTheTransportStarts)
{
    // Transports that start before bar one (a count-in) report negative positions; a host may also
    // start a little before the position it shows (a pre-roll) or between two eighth notes. The
    // first step sounds at once, unless the grid's next step is less than a quarter of a step away
    // (a pre-roll); the next ones on the host's eighth notes (every 12000 samples at 120 BPM), the
    // first of them `firstGridStep` samples in.
    struct Case
    {
        double start;
        bool stepAtOnce;
        int64_t firstGridStep;
    };
    const Case cases[] = {{-4.0, true, 12000},
                          {-1.5, true, 12000},
                          {-1.0, true, 12000},
                          {-0.75, true, 6000},
                          {3.3, true, 4800},
                          {0.5 - 1.0e-12, true, 12000},
                          {-768.0 / 24000.0, false, 768},
                          {3.45, false, 1200}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        Host host;
        host.ppq = c.start;
        while (host.samplePos < 48000 * 4)
            host.block(500);
        std::vector<int64_t> expected;
        if (c.stepAtOnce)
            expected.push_back(0);
        for (int64_t t = c.firstGridStep; t < host.samplePos; t += 12000)
            expected.push_back(t);
        EXPECT_EQ(host.sequencer.stepTimes, expected);
    }
}

TEST(HostTransportSync, SwitchingToInternalWhileTheHostPlaysStepsOnTheHostsGridFromThere)
{
    Host host;
    host.internalMode = false; // "MIDI ONLY"
    while (host.samplePos < 30000)
        host.block(1000);
    EXPECT_TRUE(host.sequencer.stepTimes.empty());
    EXPECT_FALSE(host.sync.hasGrid());

    host.internalMode = true;
    while (host.samplePos < 30000 + 3 * 12000 + 1000)
        host.block(1000);
    const std::vector<int64_t> expected{36000, 48000, 60000}; // beats 1.5, 2.0, 2.5
    EXPECT_EQ(host.sequencer.stepTimes, expected);
    EXPECT_TRUE(host.sync.hasGrid());
}

TEST(HostTransportSync, StartPlaysAtOnceAndStopSwitchesOff)
{
    Host host;
    host.ppq = 3.0;
    host.block(4096);
    // The first step sounds at once, and one more inside the same block (12000 > 4096: none).
    ASSERT_EQ(host.sequencer.stepTimes.size(), 1u);
    EXPECT_TRUE(host.sequencer.hostSync);
    EXPECT_TRUE(host.sequencer.enabled);

    host.playing = false;
    HostTransportSync::Block b;
    b.hasPosition = true;
    b.playing = false;
    b.sequencerEnabled = false;
    const auto drive = host.sync.beginBlock(b, host.sequencer);
    EXPECT_TRUE(drive.switchedOff);
    EXPECT_FALSE(drive.hostSyncActive);
    EXPECT_FALSE(drive.sequencerRuns);
    EXPECT_EQ(host.sync.nextStepPpq(), -1.0);

    // A second stopped block is not another switch-off.
    EXPECT_FALSE(host.sync.beginBlock(b, host.sequencer).switchedOff);
}

TEST(HostTransportSync, MidiOnlyModeNeverStepsFromTheTransport)
{
    HostTransportSync sync;
    RecordingSequencer sequencer;
    HostTransportSync::Block b;
    b.hasPosition = b.hasPpq = b.playing = true;
    b.internalMode = false;
    b.bpm = 120.0;
    b.sampleRate = sampleRate;
    b.numSamples = 48000;
    b.sequencerEnabled = true;
    for (int i = 0; i < 10; ++i)
    {
        b.ppq = i * 2.0;
        const auto drive = sync.beginBlock(b, sequencer);
        EXPECT_FALSE(drive.hostSyncActive);
        EXPECT_TRUE(drive.sequencerRuns);
        EXPECT_EQ(sync.nextBoundarySample(), -1);
    }
    EXPECT_TRUE(sequencer.stepTimes.empty());
}

TEST(HostTransportSync, StutterMovesTheGridOnWithoutSteps)
{
    Host host;
    host.block(1000);
    ASSERT_EQ(host.sequencer.stepTimes.size(), 1u);
    host.sequencer.stutter = true;
    while (host.samplePos < 12000 * 3)
        host.block(1000);
    EXPECT_EQ(host.sequencer.stepTimes.size(), 1u);
    host.sequencer.stutter = false;
    while (host.samplePos < 12000 * 4 + 1000)
        host.block(1000);
    const std::vector<int64_t> expected{0, 36000, 48000};
    EXPECT_EQ(host.sequencer.stepTimes, expected);
}

TEST(HostTransportSync, ChangingStepLengthWhilePlayingRestartsTheGridThere)
{
    Host host;
    while (host.samplePos < 6000)
        host.block(1000);
    host.stepDuration = 0.5; // sixteenths from here: every 6000 samples, from sample 6000
    while (host.samplePos < 30000)
        host.block(1000);
    const std::vector<int64_t> expected{0, 12000, 18000, 24000};
    EXPECT_EQ(host.sequencer.stepTimes, expected);
}

TEST(HostTransportSync, TempoChangesKeepStepsOnTheNewGrid)
{
    Host host;
    while (host.samplePos < 24000)
        host.block(1000); // two steps at 120 BPM: 0 and 12000; now at beat 1.0
    host.bpm = 60.0;      // an eighth note is now 24000 samples
    while (host.samplePos < 24000 + 48000 + 1000)
        host.block(1000);
    const std::vector<int64_t> expected{0, 12000, 24000, 48000, 72000};
    EXPECT_EQ(host.sequencer.stepTimes, expected);
}

TEST(HostTransportSync, AWildJumpForwardCatchesUpBoundedly)
{
    Host host;
    host.block(1000);
    host.ppq = 1.0e12; // a host reporting nonsense must not stall the audio thread
    host.block(1000);
    const auto steps = host.sequencer.stepTimes.size();
    EXPECT_LE(steps, static_cast<size_t>(HostTransportSync::maxCatchUpSteps + 2));
    EXPECT_GT(host.sync.nextStepPpq(), 1.0e12);

    // A jump of a few beats plays the steps it skipped at once, as the grid demands.
    Host near;
    near.block(1000);
    near.ppq += 2.0; // four eighth notes ahead
    near.block(1000);
    EXPECT_EQ(near.sequencer.stepTimes.size(), 1u + 4u);
}
