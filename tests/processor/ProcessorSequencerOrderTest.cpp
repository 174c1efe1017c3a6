/*
 * Checks when the sequencer's random order and the JOLT sequence are drawn, and how MIDI clock
 * starts and stops the steps. Each test sets parameters, renders blocks and drains deferred
 * changes after them, then compares the player's order, step and slice with what was drawn before.
 * Most expectations rest on sample arithmetic: at 120 BPM a step lasts 12000 samples, so block
 * sizes and end positions decide which steps have played.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace
{
struct SequencerView
{
    std::vector<int> order;
    bool useOrder;
    bool withReplacement;
    int currentStep;
    int currentSlice;
};

SequencerView sequencer(VorloAudioProcessor& p)
{
    const auto s = p.getPlayer().getPlaybackSnapshot();
    return {p.getPlayer().getSequenceOrder(), s.sequencer.usesOrder, p.getPlayer().drawsWithReplacement(),
            s.sequencer.currentStep, s.voice.currentSlice};
}

void blockAndTimer(ProcessorHarness& h, int numSamples)
{
    h.block(numSamples);
    h.processor->processDeferredChanges();
}

// Sorts its own copy, so the caller's order stays intact. Comparing with 0 to n - 1 fails on a
// wrong size, a duplicate or a missing value.
bool isPermutation(std::vector<int> values, int n)
{
    std::sort(values.begin(), values.end());
    std::vector<int> expected(static_cast<size_t>(n));
    std::iota(expected.begin(), expected.end(), 0);
    return values == expected;
}

std::vector<int> prefix(const std::vector<int>& v, int n)
{
    // The end is clamped to the size, so a vector shorter than n comes back whole.
    return {v.begin(), v.begin() + std::min<int>(n, static_cast<int>(v.size()))};
}
} // namespace

TEST(ProcessorSequencerOrder, RandomOrderIsDrawnOnceOnTheSwitchAndPlaysFromItsFirstStep)
{
    ProcessorHarness h;
    h.set(Param::numSlices, 8.0f);
    h.set(Param::targetBPM, 120.0f);
    h.set(Param::sequencerEnabled, 1.0f); // a step every 12000 samples
    for (int i = 0; i < 40; ++i)
        blockAndTimer(h, 1000); // steps 0 to 3 have played
    // Steps began at samples 0, 12000, 24000 and 36000 of the 40000 rendered. The current step is
    // thus the one to play next, not the one sounding.
    ASSERT_EQ(sequencer(*h.processor).currentStep, 4);
    ASSERT_FALSE(sequencer(*h.processor).useOrder);

    h.set(Param::sequencerRandomize, 1.0f);
    h.block(64);
    const auto drawn = sequencer(*h.processor);
    ASSERT_TRUE(drawn.useOrder);
    ASSERT_TRUE(isPermutation(drawn.order, 8));
    // Zero means that the next step to play is the first of the new order, although the old count
    // had reached 4.
    EXPECT_EQ(drawn.currentStep, 0);

    // While the switch stays on the order stays, and the steps walk through it from its start.
    std::vector<int> played;
    int lastStep = 0;
    // One hundred blocks of 1000 samples: eight steps of 12 blocks each, plus 4 blocks to spare.
    for (int i = 0; i < 8 * 12 + 4; ++i)
    {
        blockAndTimer(h, 1000);
        const auto now = sequencer(*h.processor);
        ASSERT_EQ(now.order, drawn.order) << "redrawn after " << i << " blocks";
        // A changed step means that one has just been triggered, so the current slice is the one
        // that step started.
        if (now.currentStep != lastStep)
            played.push_back(now.currentSlice);
        lastStep = now.currentStep;
    }
    ASSERT_GE(played.size(), 8u);
    EXPECT_EQ(prefix(played, 8), drawn.order);
}

TEST(ProcessorSequencerOrder, WithReplacementChangesRedrawTheJoltSequenceAndReinstallThePattern)
{
    ProcessorHarness h;
    h.set(Param::numSlices, 16.0f);
    h.set(Param::joltKnobMode, 8.0f); // pattern "8"
    // Lets the knob change pass through rendering and the deferred step before the sequence is
    // taken as the starting point.
    for (int i = 0; i < 3; ++i)
        blockAndTimer(h, 64);
    auto sequence = h.processor->getJoltSequence();
    ASSERT_EQ(sequencer(*h.processor).order, prefix(sequence, 8));

    // Each pass flips the switch, so both directions are covered; the last line of the loop makes
    // the new draw the one the next pass must differ from.
    for (const bool withReplacement : {true, false, true})
    {
        SCOPED_TRACE(withReplacement ? "switched on" : "switched off");
        h.set(Param::sequencerWithReplacement, withReplacement ? 1.0f : 0.0f);
        blockAndTimer(h, 64);
        const auto redrawn = h.processor->getJoltSequence();
        EXPECT_NE(redrawn, sequence);
        const auto view = sequencer(*h.processor);
        EXPECT_EQ(view.withReplacement, withReplacement);
        EXPECT_TRUE(view.useOrder);
        EXPECT_EQ(view.order, prefix(redrawn, 8)) << "the pattern comes from the new sequence";
        EXPECT_EQ(h.processor->getJoltMode(), 9);
        if (!withReplacement)
        {
            // Without replacement, each full run of 16 entries holds every slice once. The loop
            // condition skips an incomplete run at the end.
            for (size_t from = 0; from + 16 <= redrawn.size(); from += 16)
            {
                const auto first = redrawn.begin() + static_cast<std::ptrdiff_t>(from);
                EXPECT_TRUE(isPermutation({first, first + 16}, 16)) << "block at " << from;
            }
        }

        // Holding the switch draws nothing new.
        for (int i = 0; i < 5; ++i)
            blockAndTimer(h, 64);
        EXPECT_EQ(h.processor->getJoltSequence(), redrawn);
        sequence = redrawn;
    }
}

TEST(ProcessorSequencerOrder, MidiClockWithTheSequencerOffPlaysNothingUntilSwitchedOn)
{
    ProcessorHarness h;
    h.set(Param::midiSequencing, 2.0f);
    h.set(Param::targetBPM, 120.0f);
    // Clock at 120 BPM: a pulse every 1000 samples, a step every 12 pulses.
    h.midi.clockPulses(0, 30000, 120.0, ProcessorHarness::sampleRate);
    // Start sits on the same sample as a pulse of the second range and is queued ahead of it.
    h.midi.clockStart(30000);
    h.midi.clockPulses(30000, 140000, 120.0, ProcessorHarness::sampleRate);

    // Pulses without a Start leave the switched-off sequencer silent.
    auto renderTo = [&](int64_t end)
    {
        juce::AudioBuffer<float> out(2, static_cast<int>(end - h.position));
        out.clear();
        // Makes index 0 of the buffer the first sample rendered by this call; the buffer is just
        // long enough to reach the end position.
        h.outStart = h.position;
        while (h.position < end)
        {
            h.block(static_cast<int>(std::min<int64_t>(500, end - h.position)), &out);
            h.processor->processDeferredChanges();
        }
        return out;
    };
    auto out = renderTo(30000);
    EXPECT_EQ(out.getMagnitude(0, 0, out.getNumSamples()), 0.0f);
    EXPECT_FALSE(h.processor->params().isOn(Param::sequencerEnabled));

    // Start switches it on; switching it off while the clock runs silences at once, and later
    // pulses play nothing.
    out = renderTo(60000);
    // Skips the first 5000 samples after Start and measures the remaining 25000, up to the end of
    // the buffer.
    EXPECT_GT(out.getMagnitude(0, 5000, 25000), 0.1f);
    EXPECT_TRUE(h.processor->params().isOn(Param::sequencerEnabled));
    h.set(Param::sequencerEnabled, 0.0f);
    out = renderTo(90000);
    EXPECT_EQ(out.getMagnitude(0, 0, out.getNumSamples()), 0.0f);

    // Switching it on again arms the clock: the next pulse plays step 0, the twelfth after it step 1.
    h.set(Param::sequencerEnabled, 1.0f);
    // Renders the single sample 90000, where a pulse falls. The twelfth pulse after it is at
    // 102000, so a stop at 101999 still shows slice 0 and a stop at 102001 shows slice 1.
    renderTo(90001);
    EXPECT_EQ(sequencer(*h.processor).currentSlice, 0);
    renderTo(101999);
    EXPECT_EQ(sequencer(*h.processor).currentSlice, 0);
    renderTo(102001);
    EXPECT_EQ(sequencer(*h.processor).currentSlice, 1);
}
