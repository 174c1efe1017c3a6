/*
 * Drives MidiClockSync with hand-timed clock pulses and checks when it makes a sequencer step. A
 * recording sequencer stands in for the real one and notes the time and index of each step as well
 * as the switches it is given. Time passes only when a test sets it, so the expected step times
 * are exact. The tests go from plain and swung stepping through the tempo estimate to stop,
 * continue, changes of clock mode and stutters.
 */
#include "processor/MidiClockSync.h"
#include "support/RecordingSequencer.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;

// Keeps the sync, its settings and the recorder together. A test changes settings directly, and
// the next call passes them on.
struct Clock
{
    MidiClockSync sync;
    RecordingSequencer sequencer;
    MidiClockSync::Settings settings{0.0, 1.0, true, sampleRate};

    Clock() { sequencer.numSteps = 16; }

    void at(int64_t t) { sequencer.now = t; }
    void start(int64_t t)
    {
        at(t);
        sync.start(settings, sequencer);
    }
    // The recorder's clock is set to the pulse's own time first, so a recorded step time equals
    // the time of the pulse that caused it.
    void pulse(int64_t t)
    {
        at(t);
        sync.pulse(t, settings, sequencer);
    }
};

// Gives one gap fewer than there are times, and none for fewer than two.
std::vector<int64_t> gaps(const std::vector<int64_t>& times)
{
    std::vector<int64_t> out;
    for (size_t i = 1; i < times.size(); ++i)
        out.push_back(times[i] - times[i - 1]);
    return out;
}
} // namespace

TEST(MidiClockSync, StepsEveryTwelvePulsesAndStartPlaysTheDownbeat)
{
    Clock clock;
    clock.start(0);
    // MIDI clock sends 24 pulses per quarter note, so 12 pulses are an eighth note; 48 pulses give
    // steps at pulses 0, 12, 24 and 36.
    for (int p = 0; p < 48; ++p)
        clock.pulse(p * 1000); // the pulse at 0 is the downbeat Start already played
    const std::vector<int64_t> expected{0, 12000, 24000, 36000};
    EXPECT_EQ(clock.sequencer.stepTimes, expected);
    const std::vector<int> indices{0, 1, 2, 3};
    EXPECT_EQ(clock.sequencer.stepIndices, indices);
    EXPECT_TRUE(clock.sequencer.externalClock);
    EXPECT_TRUE(clock.sequencer.hostSync);
}

TEST(MidiClockSync, FullSwingAlternatesEighteenAndSixPulses)
{
    Clock clock;
    clock.settings.swing = 0.5;
    clock.start(0);
    // Pulses are one sample apart, so a gap between step times is directly a number of pulses.
    for (int p = 0; p < 24 * 8; ++p)
        clock.pulse(p);
    // Swing of 0.5 moves every other step by half of 12 pulses: 12 + 6 = 18 and 12 - 6 = 6. Each
    // pair still adds up to 24, so the beat stays in place.
    for (const auto gap : gaps(clock.sequencer.stepTimes))
        EXPECT_TRUE(gap == 18 || gap == 6) << gap;
    const auto g = gaps(clock.sequencer.stepTimes);
    for (size_t i = 1; i < g.size(); ++i)
        EXPECT_NE(g[i], g[i - 1]) << i;
    EXPECT_EQ(g.front(), 18);
}

TEST(MidiClockSync, TempoEstimateSettlesOnTheClockTempo)
{
    struct Case
    {
        double bpm;
        double jitterMs;
    };
    for (const Case c : {Case{120.0, 0.0}, Case{174.0, 0.0}, Case{120.0, 1.0}, Case{174.0, 1.0}})
    {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, jitter " << c.jitterMs);
        Clock clock;
        std::mt19937 rng(17);
        std::uniform_real_distribution<double> jitter(-c.jitterMs, c.jitterMs);
        // At 120 BPM this is 48000 * 60 / 2880 = 1000 samples, at 174 BPM about 690. Jitter of 1
        // ms is 48 samples, too little to put pulses out of order.
        const double pulseSamples = sampleRate * 60.0 / (c.bpm * 24.0);
        clock.start(0);
        double firstEstimate = 0.0;
        for (int p = 0; p < 96 * 40; ++p)
        {
            const double exact = p * pulseSamples + jitter(rng) * sampleRate / 1000.0;
            // Jitter can push the first pulse below 0, where no sample time exists, so it is held
            // at 0.
            clock.pulse(static_cast<int64_t>(std::llround(std::max(0.0, exact))));
            // By now a whole bar of 96 pulses has gone by, so an estimate exists.
            if (p == 97)
                firstEstimate = clock.sync.tempo();
        }
        // The first bar's estimate is taken as it is, later ones are smoothed.
        EXPECT_NEAR(firstEstimate, c.bpm, c.jitterMs > 0.0 ? 0.5 : 0.05);
        EXPECT_NEAR(clock.sync.tempo(), c.bpm, 0.1);
    }
}

TEST(MidiClockSync, ContinueResumesAndStopResets)
{
    Clock clock;
    clock.start(0);
    for (int p = 0; p < 30; ++p)
        clock.pulse(p * 10); // steps at pulses 0, 12, 24
    ASSERT_EQ(clock.sequencer.stepTimes.size(), 3u);

    clock.at(300);
    clock.sync.stop(clock.settings, clock.sequencer);
    EXPECT_FALSE(clock.sequencer.enabled);
    EXPECT_EQ(clock.sequencer.deferredSwitch, 0);
    EXPECT_FALSE(clock.sync.running());
    // A clock may keep sending pulses after Stop; they must not cause steps.
    clock.pulse(310);
    EXPECT_EQ(clock.sequencer.stepTimes.size(), 3u);

    // Continue after a stop restarts from the step count the stop left (0).
    clock.at(400);
    clock.sync.continuePlayback(clock.settings, clock.sequencer);
    ASSERT_EQ(clock.sequencer.stepTimes.size(), 4u);
    EXPECT_EQ(clock.sequencer.stepIndices.back(), 0);
    // As with Start, the pulse that comes with Continue belongs to the step it already played.
    for (int p = 0; p <= 12; ++p)
        clock.pulse(400 + p * 10);
    ASSERT_EQ(clock.sequencer.stepTimes.size(), 5u);
    EXPECT_EQ(clock.sequencer.stepTimes.back(), 400 + 12 * 10);
}

TEST(MidiClockSync, SwitchingTheSequencerOnAfterStartDoesNotRearm)
{
    Clock clock;
    clock.settings.sequencerEnabled = false;
    clock.start(0);
    // Start asks for the sequencer to be switched on, but the settings still say off until the
    // switch takes effect.
    EXPECT_EQ(clock.sequencer.deferredSwitch, 1);
    for (int p = 0; p < 5; ++p)
        clock.pulse(p * 100);

    // The deferred switch lands while the clock runs: step timing must not restart.
    clock.settings.sequencerEnabled = true;
    // The first two flags tell whether clock mode is on now and whether it was on before. Both are
    // true here, so this is no entry into clock mode and nothing is armed again.
    clock.sync.beginBlock(true, true, false, clock.settings, clock.sequencer);
    for (int p = 5; p < 25; ++p)
        clock.pulse(p * 100);
    // Had the count begun again at pulse 5, the steps would have moved off 1200 and 2400.
    const std::vector<int64_t> expected{0, 1200, 2400};
    EXPECT_EQ(clock.sequencer.stepTimes, expected);
}

TEST(MidiClockSync, EnteringClockModeArmsTheNextPulse)
{
    Clock clock;
    clock.sequencer.enabled = true;
    // The count is taken over from the sequencer, so playback goes on from step 5 and not from the
    // beginning.
    clock.sequencer.step = 5;
    clock.sync.beginBlock(true, false, true, clock.settings, clock.sequencer);
    EXPECT_TRUE(clock.sync.sequencing());
    EXPECT_EQ(clock.sync.stepCount(), 5);
    clock.pulse(0); // marks the clock running and plays step 5 at once
    // One pulse further on is only counted; the next step is not due yet.
    clock.pulse(100);
    ASSERT_EQ(clock.sequencer.stepTimes.size(), 1u);
    EXPECT_EQ(clock.sequencer.stepIndices[0], 5);

    // Leaving clock mode with the sequencer off stops it and forgets the count.
    clock.settings.sequencerEnabled = false;
    clock.sync.beginBlock(false, true, true, clock.settings, clock.sequencer);
    EXPECT_FALSE(clock.sequencer.enabled);
    EXPECT_EQ(clock.sync.stepCount(), 0);
}

TEST(MidiClockSync, AStutterKeepsCountingPulsesSoLaterStepsStayOnTheGrid)
{
    struct Case
    {
        double swing;
        int stutterFrom, stutterTo; // pulses [from, to) fall inside the stutter
    };
    // With no swing the steps fall on pulses 0, 12, 24, 36 and 48, so a stutter over 14 to 39
    // silences 24 and 36, and 48 must still sound on time. The stutter on pulse 5 alone meets no
    // step and must change nothing.
    const Case cases[] = {{0.0, 14, 40}, {0.0, 5, 6}, {0.5, 20, 61}, {0.5, 1, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "swing " << c.swing << ", stutter " << c.stutterFrom << " to " << c.stutterTo);
        Clock reference, stuttered;
        for (auto* clock : {&reference, &stuttered})
        {
            clock->settings.swing = c.swing;
            clock->start(0);
            for (int p = 0; p < 24 * 8; ++p)
            {
                // Set before the pulse, since the pulse decides whether a step sounds. The
                // reference clock never stutters.
                clock->sequencer.stutter = clock == &stuttered && p >= c.stutterFrom && p < c.stutterTo;
                clock->pulse(p * 100);
            }
        }

        // The stutter silences the steps that fall inside it and moves no other.
        std::vector<int64_t> expectedTimes;
        std::vector<int> expectedIndices;
        for (size_t i = 0; i < reference.sequencer.stepTimes.size(); ++i)
        {
            // Pulses are 100 samples apart, so the division gives back the number of the pulse.
            const auto pulse = reference.sequencer.stepTimes[i] / 100;
            if (pulse < c.stutterFrom || pulse >= c.stutterTo)
            {
                expectedTimes.push_back(reference.sequencer.stepTimes[i]);
                // Indices are compared as well as times: silenced steps still count, so the step
                // after the stutter carries the index it would have had anyway.
                expectedIndices.push_back(reference.sequencer.stepIndices[i]);
            }
        }
        EXPECT_EQ(stuttered.sequencer.stepTimes, expectedTimes);
        EXPECT_EQ(stuttered.sequencer.stepIndices, expectedIndices);
    }
}
