/*
 * Checks how the step sequencer turns steps into slice numbers and when those steps fall. Most
 * tests walk a table of cases and build a fresh sequencer for each row, so no counter, pending
 * offset or skip flag carries over. The clock tests switch the sequencer on through enable() and
 * drive it with runClock(), which alternates between asking for a due step and consuming the
 * samples before the next one. Other tests call the mapping, external-step and host-step entries
 * directly and then read the counter and state().
 */
#include "engine/StepSequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// Runs the internal clock over `total` samples the way the player does (a step, then the whole
// samples up to the next one) and returns the sample each step fell on with its slice (-1: none).
struct FiredStep
{
    int sample;
    int slice;
};

std::vector<FiredStep> runClock(StepSequencer& sequencer, int total, int numSlices, float bpm,
                                bool stutterActive = false)
{
    std::vector<FiredStep> fired;
    int position = 0;
    while (position < total)
    {
        // The counter moves even for a step that plays no slice, so comparing it finds skipped and
        // stuttered steps. The slice test also catches a step in a one-step cycle, where the
        // counter wraps back to the same value.
        const int before = sequencer.currentStep();
        const int slice = sequencer.stepIfDue(numSlices, stutterActive, bpm, rate);
        if (sequencer.currentStep() != before || slice >= 0)
            fired.push_back({position, slice});
        // At least one sample, or the loop would never move on if the sequencer reported a wait of
        // 0.
        const int until = std::max(1, sequencer.samplesUntilNextStep());
        // The last stretch is cut at `total`. A step due exactly at `total` is not run, which is
        // why callers pass the last wanted sample plus one.
        const int advance = std::min(until, total - position);
        // The countdown shrinks only by what was consumed, so this has to match the advance of
        // `position` or the recorded samples drift from the sequencer's own clock.
        sequencer.consumeSamples(advance);
        position += advance;
    }
    return fired;
}

// Seeds before the other calls, so any random draw they make repeats from run to run.
void enable(StepSequencer& sequencer, int numSteps, int numSlices)
{
    sequencer.seed(7);
    sequencer.setNumSteps(numSteps, numSlices);
    sequencer.setEnabled(true, true, numSlices);
}
} // namespace

TEST(StepSequencer, RandomOrdersFollowTheDrawingRules)
{
    struct Case
    {
        int slices, steps;
        bool withReplacement;
    };
    // The sizes cover whole blocks (8 slices, 16 steps), less than one block (5 steps), a cut last
    // block (3 slices, 32 steps) and a single slice, where 0 is the only valid entry.
    const Case cases[] = {{8, 16, false}, {8, 5, false}, {3, 32, false}, {8, 16, true}, {1, 7, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.slices << " slices, " << c.steps << " steps, replacement " << c.withReplacement);
        StepSequencer sequencer;
        sequencer.setWithReplacement(c.withReplacement);
        sequencer.setNumSteps(c.steps, c.slices);
        // The sequencer is not seeded here: the rules must hold for whatever is drawn, so each
        // case draws many times.
        for (int draw = 0; draw < 50; ++draw)
        {
            sequencer.regenerateSequenceOrder(c.slices);
            ASSERT_EQ(sequencer.orderLength(), c.steps);
            std::vector<int> order;
            for (int i = 0; i < sequencer.orderLength(); ++i)
                order.push_back(sequencer.orderEntry(i));
            for (int v : order)
                ASSERT_TRUE(v >= 0 && v < c.slices);
            // Without replacement, the order is a row of shuffled blocks: no slice comes back
            // until all have been used. With 3 slices and 32 steps, the blocks start at 0, 3 and
            // so on up to 30.
            if (!c.withReplacement)
                for (int from = 0; from < c.steps; from += c.slices)
                {
                    // The last block may be short: from 30 it ends at 32, and its two entries must
                    // still differ.
                    const int to = std::min(c.steps, from + c.slices);
                    const std::set<int> distinct(order.begin() + from, order.begin() + to);
                    ASSERT_EQ(static_cast<int>(distinct.size()), to - from) << "block from " << from;
                }
            EXPECT_EQ(sequencer.currentStep(), 0);
        }
    }
}

TEST(StepSequencer, StepMappingAppliesOrderOffsetAndFallback)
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
        // Read after the mapping: an order that cannot serve the step also loses its "in use"
        // flag.
        bool expectedStillUsesOrder;
    };
    // Plain order gives step modulo slices, 13 % 8 = 5, while an installed order gives its entry,
    // order[2] = 4. The offset is added before wrapping: 6 + 3 = 9 becomes 1, and 1 - 3 = -2
    // becomes 6, not a negative index. An order of 4 entries for 8 steps is not used, so step 6
    // plays slice 6.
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
        StepSequencer sequencer;
        sequencer.installOrder(c.order.data(), static_cast<int>(c.order.size()), c.useOrder, c.numSteps);
        sequencer.setPendingOffset(c.offset);
        // Installing an order and setting an offset do not count as a fired step; mapping a step
        // does. Reading the flag clears it, so one step is reported once.
        EXPECT_FALSE(sequencer.consumeStepFired());
        EXPECT_EQ(sequencer.sliceForStep(c.step, 8, false), c.expectedSlice);
        EXPECT_EQ(sequencer.state().usesOrder, c.expectedStillUsesOrder);
        EXPECT_TRUE(sequencer.consumeStepFired());
        EXPECT_FALSE(sequencer.consumeStepFired());
        // The offset applies once.
        if (c.offset != 0)
        {
            // The cases with an offset have no installed order, so the second mapping is the bare
            // step modulo 8.
            EXPECT_EQ(sequencer.sliceForStep(c.step, 8, false), c.step % 8);
        }
    }
}

TEST(StepSequencer, JumpOffsetIsDroppedDuringAStutter)
{
    StepSequencer sequencer;
    sequencer.setPendingOffset(3);
    // With the offset applied this would be (6 + 3) % 8 = 1.
    EXPECT_EQ(sequencer.sliceForStep(6, 8, true), 6);
    EXPECT_EQ(sequencer.sliceForStep(6, 8, false), 6); // dropped, not kept for later
}

TEST(StepSequencer, InternalClockFiresOnWholeSamplesAtTheSwungLength)
{
    struct Case
    {
        const char* name;
        float bpm;
        // 1.0 is an eighth note, half a beat: at 120 BPM a beat has 24000 samples and the step
        // 12000.
        double stepDuration;
        double swing;
        std::vector<int> expectedSamples; // of the first steps
    };
    // Swing moves length between neighbours and keeps the pair's sum: 12000 * 1.25 = 15000, then
    // 12000 * 0.75 = 9000, so the third step is back at 24000. At 6000 BPM a quarter of an eighth
    // is 60 samples, raised to 64. At 137 BPM a step is about 10510.95 samples, so the steps at
    // 10510.95, 21021.90 and 31532.85 sound at 10511, 21022 and 31533.
    const Case cases[] = {
        {"eighths at 120 BPM", 120.0f, 1.0, 0.0, {0, 12000, 24000, 36000}},
        {"swing 0.25 lengthens the step before an odd step", 120.0f, 1.0, 0.25, {0, 15000, 24000, 39000}},
        {"a step under 64 samples is raised to 64", 6000.0f, 0.25, 0.0, {0, 64, 128, 192}},
        {"a fractional step length sounds at the next whole sample",
         137.0f,
         1.0,
         0.0,
         {0, 10511, 21022, 31533}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StepSequencer sequencer;
        enable(sequencer, 8, 8);
        sequencer.setStepDuration(c.stepDuration);
        sequencer.setSwing(c.swing);
        ASSERT_TRUE(sequencer.clockRuns(true, c.bpm, rate));
        // One sample past the last expected step: that step is included and the run ends before
        // the next one.
        const auto fired = runClock(sequencer, c.expectedSamples.back() + 1, 8, c.bpm);
        ASSERT_EQ(fired.size(), c.expectedSamples.size());
        for (size_t i = 0; i < fired.size(); ++i)
        {
            EXPECT_EQ(fired[i].sample, c.expectedSamples[i]) << "step " << i;
            // Eight steps over eight slices in plain order, so the slice equals the step's place
            // in the cycle.
            EXPECT_EQ(fired[i].slice, static_cast<int>(i % 8)) << "step " << i;
        }
    }
}

TEST(StepSequencer, SkippedAndStutteredStepsChooseNoSliceButTheCounterMoves)
{
    struct Case
    {
        const char* name;
        bool skip;
        bool stutter;
        std::vector<int> expectedSlices;
    };
    const Case cases[] = {
        {"plain", false, false, {0, 1, 2}},
        {"a manual trigger swallows one step", true, false, {-1, 1, 2}},
        {"a stutter swallows every step", false, true, {-1, -1, -1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StepSequencer sequencer;
        enable(sequencer, 4, 4);
        // Set after enable(), so that it is pending when the clock asks for the first step at
        // sample 0.
        sequencer.setSkipNextStep(c.skip);
        // Steps of 12000 samples fall on 0, 12000 and 24000, so 24001 samples hold exactly three.
        const auto fired = runClock(sequencer, 24001, 4, 120.0f, c.stutter);
        ASSERT_EQ(fired.size(), c.expectedSlices.size());
        for (size_t i = 0; i < fired.size(); ++i)
            EXPECT_EQ(fired[i].slice, c.expectedSlices[i]) << "step " << i;
        // Silent steps count too, so playback resumes in place. Three steps in a cycle of four
        // have not wrapped yet.
        EXPECT_EQ(sequencer.currentStep(), 3);
        // The swallowed step used up the flag; the steps after it play normally.
        EXPECT_FALSE(sequencer.state().skipsNextStep);
    }
}

TEST(StepSequencer, ClockRunsOnlyOnItsOwn)
{
    struct Case
    {
        const char* name;
        bool enabled, hasAudio, hostSync, externalClock;
        float bpm;
        double deviceRate;
        bool expected;
    };
    // Each refused row differs from the first in a single input, so every condition is shown to
    // stop the clock by itself.
    const Case cases[] = {
        {"enabled with audio and tempo", true, true, false, false, 120.0f, rate, true},
        {"disabled", false, true, false, false, 120.0f, rate, false},
        {"no audio", true, false, false, false, 120.0f, rate, false},
        {"host transport drives", true, true, true, false, 120.0f, rate, false},
        {"external clock drives", true, true, false, true, 120.0f, rate, false},
        {"no tempo", true, true, false, false, 0.0f, rate, false},
        {"no device rate", true, true, false, false, 120.0f, 0.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StepSequencer sequencer;
        sequencer.setEnabled(c.enabled, true, 8);
        sequencer.setSyncFlags(c.hostSync, c.externalClock);
        EXPECT_EQ(sequencer.clockRuns(c.hasAudio, c.bpm, c.deviceRate), c.expected);
    }
}

TEST(StepSequencer, ExternalAndHostStepsFollowTheirRules)
{
    struct Case
    {
        const char* name;
        bool external; // else the host transport's advance()
        bool externalClockActive;
        bool stutter;
        bool skip;
        int step;
        int expectedSlice;
        int expectedNextStep;
    };
    // The step number wraps both ways into the 8-step cycle: 13 becomes 5, and -1 becomes 7 with 0
    // next. A refused step returns -1 and leaves the counter at 0, even after a manual trigger,
    // whereas the internal clock moves the counter past a swallowed step.
    const Case cases[] = {
        {"external step plays its slice", true, true, false, false, 5, 5, 6},
        {"external step wraps into the cycle", true, true, false, false, 13, 5, 6},
        {"negative external step wraps from the end", true, true, false, false, -1, 7, 0},
        {"external step needs the external clock", true, false, false, false, 3, -1, 0},
        {"external step is swallowed after a manual trigger", true, true, false, true, 3, -1, 0},
        {"external step is ignored during a stutter", true, true, true, false, 3, -1, 0},
        {"host step plays the current step and moves on", false, false, false, false, 0, 0, 1},
        {"host step is ignored during a stutter", false, false, true, false, 0, -1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StepSequencer sequencer;
        enable(sequencer, 8, 8);
        sequencer.setSyncFlags(!c.external, c.externalClockActive);
        sequencer.setSkipNextStep(c.skip);
        // advance() takes no step number, since the host path plays wherever the counter stands;
        // `step` matters only to the external rows.
        const int slice = c.external ? sequencer.externalStep(c.step, 8, c.stutter, 120.0f, rate)
                                     : sequencer.advance(8, c.stutter);
        EXPECT_EQ(slice, c.expectedSlice);
        EXPECT_EQ(sequencer.currentStep(), c.expectedNextStep);
        // Only an accepted step sets the countdown: half a beat at 120 BPM, 12000 samples.
        if (c.external && slice >= 0)
        {
            // The internal clock then waits one step length for the next external step.
            EXPECT_DOUBLE_EQ(sequencer.state().samplesToNextStep, 12000.0);
        }
    }
}

TEST(StepSequencer, SwitchingAndStepCountKeepTheCycleConsistent)
{
    StepSequencer sequencer;
    sequencer.seed(3);
    // The result reports a change from on to off, so switching on gives false. Below, the first
    // switch-off gives true and a repeated one false.
    EXPECT_FALSE(sequencer.setEnabled(true, true, 8));
    for (int i = 0; i < 6; ++i)
        sequencer.advance(8, false);
    // The counter must be past 4 here, or the shorter cycle would have nothing to reset.
    ASSERT_EQ(sequencer.currentStep(), 6);

    // Fewer steps than the current step: back to the first.
    sequencer.setNumSteps(4, 8);
    EXPECT_EQ(sequencer.currentStep(), 0);
    EXPECT_EQ(sequencer.state().numSteps, 4);

    // A used random order follows the step count.
    sequencer.randomize(8);
    ASSERT_TRUE(sequencer.state().usesOrder);
    sequencer.setNumSteps(12, 8);
    // An order left at its old length would no longer match the step count, and the mapping would
    // fall back to plain order.
    EXPECT_EQ(sequencer.orderLength(), 12);

    // Switching off reports it (the player silences the voice) and clears the skip flag.
    sequencer.setSkipNextStep(true);
    EXPECT_TRUE(sequencer.setEnabled(false, false, 8));
    EXPECT_FALSE(sequencer.state().skipsNextStep);
    EXPECT_FALSE(sequencer.setEnabled(false, false, 8));
    // Switched off, a host step chooses no slice.
    EXPECT_EQ(sequencer.advance(8, false), -1);
}
