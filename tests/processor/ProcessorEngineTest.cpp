/*
 * Runs the whole processor through a harness and checks how parameter changes turn into playback.
 * A test sets parameters as a host would, renders blocks, and then looks at the player's snapshot,
 * the parameters themselves or the window requests. Part of the work is put off by the block and
 * done by processDeferredChanges, so most tests alternate the two before checking anything; those
 * that skip the deferred pass do so to show that a change needs no timer. Each test or case starts
 * with its own harness.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace
{
// What the jolt and slice tests compare. The order is meaningful together with useOrder, which
// tells whether the player follows it.
struct SequencerView
{
    std::vector<int> order;
    bool useOrder;
    int steps;
    int numSlices;
};

// The flag and step count come from one snapshot, while order and slice count are asked for
// separately. The four belong together as long as no block runs between the calls.
SequencerView sequencer(VorloAudioProcessor& p)
{
    const auto s = p.getPlayer().getPlaybackSnapshot();
    return {p.getPlayer().getSequenceOrder(), s.sequencer.usesOrder, s.sequencer.numSteps,
            p.getPlayer().getNumSlices()};
}

// A block, then the timer: the host hears what the block deferred.
void settle(ProcessorHarness& h, int blocks = 2)
{
    // Two rounds by default, because a parameter changed in the first deferred pass reaches the
    // player with the next block.
    for (int i = 0; i < blocks; ++i)
    {
        h.block(64);
        h.processor->processDeferredChanges();
    }
}
} // namespace

// The jolt mode is the knob value plus one: knob 17 gives mode 18, knob 6 gives mode 7. A pattern
// is the first n entries of one long sequence, so a longer pattern extends a shorter one without
// changing its start.
TEST(ProcessorJolt, PatternsGrowFromTheSameSequenceAndFollowTheKnob)
{
    ProcessorHarness h;
    settle(h);
    h.set(Param::joltKnobMode, 4.0f); // pattern "4"
    settle(h);
    // Read now: a sequence drawn before the 16 slices existed is redrawn for them on first use.
    const auto sequence = h.processor->getJoltSequence();
    // An assertion that ends the test, since the ranges built from begin() below would run past
    // the end of a shorter sequence.
    ASSERT_EQ(sequence.size(), 128u);
    auto s = sequencer(*h.processor);
    EXPECT_TRUE(s.useOrder);
    EXPECT_EQ(s.order, std::vector<int>(sequence.begin(), sequence.begin() + 4));
    EXPECT_EQ(h.processor->params().asInt(Param::sequencerNumSteps), 4);

    h.set(Param::joltKnobMode, 8.0f); // pattern "8" keeps the first four
    settle(h);
    s = sequencer(*h.processor);
    EXPECT_EQ(s.order, std::vector<int>(sequence.begin(), sequence.begin() + 8));
    EXPECT_EQ(h.processor->params().asInt(Param::sequencerNumSteps), 8);

    // Re-rolling keeps the length of the pattern before it, so a length other than the 8 just
    // checked is set first.
    h.set(Param::joltKnobMode, 6.0f);
    settle(h);
    h.set(Param::joltKnobMode, 17.0f); // "Re-rolling": a new sequence, six steps kept
    settle(h);
    const auto rerolled = h.processor->getJoltSequence();
    EXPECT_NE(rerolled, sequence);
    s = sequencer(*h.processor);
    EXPECT_EQ(s.order, std::vector<int>(rerolled.begin(), rerolled.begin() + 6));
    EXPECT_EQ(h.processor->getJoltMode(), 18);
    EXPECT_EQ(h.processor->getJoltPreviousMode(), 7);
    EXPECT_EQ(h.processor->params().asInt(Param::joltKnobMode), 17);

    h.set(Param::joltKnobMode, 0.0f); // "Straight"
    settle(h);
    s = sequencer(*h.processor);
    EXPECT_FALSE(s.useOrder);
    // Straight playback gives the step count back to the slices, 16 here, instead of leaving the
    // last pattern's six.
    EXPECT_EQ(h.processor->params().asInt(Param::sequencerNumSteps), 16);
}

TEST(ProcessorJolt, GrowingTheSliceCountRedrawsASequenceDrawnForFewSlices)
{
    ProcessorHarness h;
    h.set(Param::numSlices, 8.0f);
    settle(h);
    // Has to come after the settling above, when the player already has its 8 slices.
    h.processor->regenerateJoltSequence(); // drawn for 8 slices
    h.set(Param::joltKnobMode, 4.0f);
    settle(h);
    h.set(Param::numSlices, 32.0f);
    settle(h);
    const auto sequence = h.processor->getJoltSequence();
    // A sequence drawn for 8 slices stays below 8, so an entry of 16 or more shows that it was
    // drawn again. Below, every entry in use must still name one of the 32 slices.
    EXPECT_GE(*std::max_element(sequence.begin(), sequence.end()), 16);
    for (int v : sequencer(*h.processor).order)
        EXPECT_LT(v, 32);
}

TEST(ProcessorJolt, MessageThreadCallsNotifyTheHostDirectly)
{
    ProcessorHarness h;
    settle(h);
    h.processor->getPlayer().resetSlicesEvenly(16);
    // No block or deferred pass follows before the check, so the step count must have been written
    // within this call. Mode 9 is pattern "8", hence eight steps.
    h.processor->setJoltMode(9, true); // pattern "8", e.g. from a state restore
    EXPECT_EQ(h.processor->params().asInt(Param::sequencerNumSteps), 8) << "no timer needed";

    h.processor->rerollJolt();
    EXPECT_EQ(h.processor->getJoltMode(), 18);
    EXPECT_EQ(h.processor->getJoltPreviousMode(), 9);
}

TEST(ProcessorEngine, SliceCountChangesResliceEvenlyUnlessTheEditorSuppressesIt)
{
    ProcessorHarness h;
    settle(h);
    h.set(Param::numSlices, 12.0f);
    settle(h);
    EXPECT_EQ(sequencer(*h.processor).numSlices, 12);
    EXPECT_EQ(h.processor->params().asInt(Param::sequencerNumSteps), 12);

    h.processor->setEvenResliceSuppressed(true);
    // Four positions bound three slices, so they agree with the count set next. An even split
    // would move the second position from 0.1 to about 0.33, which is what the last check would
    // catch.
    h.processor->getPlayer().setSlicePositions({0.0f, 0.1f, 0.7f, 1.0f});
    h.set(Param::numSlices, 3.0f);
    settle(h);
    const auto positions = h.processor->getPlayer().getSlicePositions();
    EXPECT_EQ(positions.size(), 4u);
    EXPECT_FLOAT_EQ(positions[1], 0.1f);
}

// The parameter keeps the full 40 and the limit applies in the player alone, so the two are
// expected to differ.
TEST(ProcessorEngine, StepCountIsCappedAtThirtyTwo)
{
    ProcessorHarness h;
    h.set(Param::numSlices, 40.0f);
    settle(h, 3);
    EXPECT_EQ(h.processor->params().asInt(Param::sequencerNumSteps), 40);
    EXPECT_EQ(sequencer(*h.processor).steps, 32);
}

TEST(ProcessorEngine, SwitchingTheSequencerOffEndsStretchAndStutter)
{
    ProcessorHarness h;
    h.set(Param::sequencerEnabled, 1.0f);
    h.set(Param::timestretchEnabled, 1.0f);
    h.set(Param::stutterEnabled, 1.0f);
    // Twenty rounds, 1280 samples, give the effects time to be running before the sequencer goes
    // off. Afterwards both the parameters and the player's own state are checked, as either could
    // be left on alone.
    settle(h, 20);
    h.set(Param::sequencerEnabled, 0.0f);
    settle(h);
    EXPECT_FALSE(h.processor->params().isOn(Param::timestretchEnabled));
    EXPECT_FALSE(h.processor->params().isOn(Param::stutterEnabled));
    const auto s = h.processor->getPlayer().getPlaybackSnapshot();
    EXPECT_FALSE(s.stutter.active);
    EXPECT_FALSE(s.stretcher.enabled);
}

TEST(ProcessorEngine, ValueSetNowIsSeenAtOnce)
{
    ProcessorHarness h;
    auto& raw = *h.processor->getValueTreeState().getRawParameterValue("reverse");
    h.processor->setParameterNow(Param::reverse, 1.0f);
    EXPECT_TRUE(h.processor->params().isOn(Param::reverse));
    // The tree's raw value lags until listeners run, which is why the callback never reads it.
    EXPECT_EQ(raw.load(), 0.0f);

    // And the very block that follows plays it: the player runs reversed.
    h.block(64);
    EXPECT_TRUE(h.processor->getPlayer().getPlaybackSnapshot().reverse);
}

TEST(ProcessorEngine, OutputStageMutesAndFoldsTheRenderedBlock)
{
    struct Case
    {
        const char* what;
        float volumeDb;
        bool stereo;
        bool silent;
        bool channelsEqual;
    };
    const Case cases[] = {{"mono fold", 0.0f, false, false, true},
                          {"stereo", 0.0f, true, false, false},
                          {"minus 99 dB", -99.0f, true, true, false}};
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.set(Param::outputVolume, c.volumeDb);
        h.set(Param::outputStereo, c.stereo ? 1.0f : 0.0f);
        h.midi.noteOn(0, 3);
        const auto out = h.render(9600, [](int) { return 480; });
        // Only the second half is measured, and silence means exactly zero. A plain gain of -99 dB
        // would still leave a factor of about 0.00001, so the output has to be muted outright.
        EXPECT_EQ(out.getMagnitude(0, 4800, 4800) == 0.0f, c.silent) << c.what;
        bool equal = true;
        for (int i = 0; i < out.getNumSamples(); ++i)
            equal = equal && out.getSample(0, i) == out.getSample(1, i);
        // Silent channels are equal whatever the stereo setting, so channelsEqual has no meaning
        // for that case.
        if (!c.silent)
        {
            EXPECT_EQ(equal, c.channelsEqual) << c.what;
        }
    }
}

TEST(ProcessorBreak, NothingSwitchesOnAtZeroAndHeldEffectsStay)
{
    ProcessorHarness h;
    h.set(Param::targetBPM, 300.0f);
    h.set(Param::sequencerStepDuration, 0.25f); // a step every 1200 samples
    h.set(Param::sequencerEnabled, 1.0f);
    // Allowed on purpose, so that it is the break amount and not a closed switch that keeps these
    // two quiet over 400 steps.
    h.set(Param::breakAllowDecimation, 1.0f);
    h.set(Param::breakAllowTunnel, 1.0f);
    for (int i = 0; i < 400; ++i)
    {
        h.block(1200);
        h.processor->processDeferredChanges();
    }
    for (auto p : {Param::reverse, Param::stutterEnabled, Param::timestretchEnabled, Param::tapeStopEnabled})
        EXPECT_FALSE(h.processor->params().isOn(p)) << static_cast<int>(p);
    EXPECT_EQ(h.processor->params().asInt(Param::decimation), 0);
    EXPECT_FALSE(h.processor->getWindowRequests().tunnelRequested.load());

    // The user holds reverse; BREAK 100 would end an unheld reverse at half of the steps.
    h.set(Param::reverse, 1.0f);
    h.processor->getWindowRequests().reverseHeld = true;
    h.set(Param::breakAmount, 100.0f);
    for (int i = 0; i < 200; ++i)
    {
        h.block(1200);
        h.processor->processDeferredChanges();
        // Ends at the first failure, so the message names the step at which reverse was lost. With
        // even odds at each step, an unheld reverse would hardly last 200 of them.
        ASSERT_TRUE(h.processor->params().isOn(Param::reverse)) << "step " << i;
    }
}

TEST(ProcessorBreak, TunnelRequestCarriesTheSliceLength)
{
    ProcessorHarness h; // two seconds in 16 slices: 125 ms each
    h.set(Param::targetBPM, 300.0f);
    h.set(Param::sequencerStepDuration, 0.25f);
    h.set(Param::sequencerEnabled, 1.0f);
    h.set(Param::breakAmount, 100.0f);
    h.set(Param::breakAllowTunnel, 1.0f);
    // Only the tunnel may fire: a stretch or stutter thrown in first would change what is playing.
    for (auto p : {Param::breakAllowReverse, Param::breakAllowStutter, Param::breakAllowTimestretch,
                   Param::breakAllowTapestop, Param::breakAllowJump, Param::breakAllowReroll,
                   Param::breakAllowBraindance})
        h.set(p, 0.0f);
    // The long block comes last in each round, so the loop condition sees a request it raised
    // before another deferred pass runs. The limit of 200 turns a tunnel that never fires into a
    // failed assertion instead of an endless loop.
    for (int i = 0; i < 200 && !h.processor->getWindowRequests().tunnelRequested.load(); ++i)
        settle(h, 1), h.block(1200);
    ASSERT_TRUE(h.processor->getWindowRequests().tunnelRequested.load());
    // The duration is written to its parameter by the deferred pass, which has not yet run for the
    // block that ended the loop.
    h.processor->processDeferredChanges();
    EXPECT_NEAR(h.value(Param::tunnelDurationMs), 125.0f, 1.0f);
}

TEST(ProcessorEngine, ResetAfterLoadStopsTheSequencerAndAwaitsAFreshStart)
{
    ProcessorHarness h;
    h.set(Param::sequencerNumSteps, 16.0f);
    h.playHead.play(true);
    h.block(4800);
    // Switched on just before the reset so that there is something to switch off. The reset acts
    // by itself: the parameter is off and the voice stopped before another block runs.
    h.set(Param::sequencerEnabled, 1.0f);
    h.processor->resetPlaybackStateAfterLoad();
    EXPECT_FALSE(h.processor->params().isOn(Param::sequencerEnabled));

    // The host still plays; after the reset its transport counts as starting again: a step at once.
    const auto before = h.processor->getPlayer().getPlaybackSnapshot();
    EXPECT_FALSE(before.voice.playing);
    // A single sample is enough, as the first step must start at the block's very beginning. The
    // step counter then reads 1.
    h.block(1);
    const auto after = h.processor->getPlayer().getPlaybackSnapshot();
    EXPECT_TRUE(after.voice.playing);
    EXPECT_EQ(after.sequencer.currentStep, 1) << "was " << before.sequencer.currentStep;
}
