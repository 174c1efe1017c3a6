/*
 * Checks which tempo sets the speed of a playing slice, by rendering a ramp and turning its slope
 * back into a speed. The host's tempo acts within the audio block, while the target tempo
 * parameter keeps its value until processDeferredChanges() runs. The order matters: a short block
 * first, then the trigger, the measured block and last the deferred step.
 */
#include "support/PlayerTestSupport.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
constexpr int rampLength = 96000;

// Speed of the head between two output samples, from a ramp whose value is the position it was read at.
double speedBetween(const juce::AudioBuffer<float>& out, int from, int to)
{
    // At speed 1.25 the head moves 1250 frames in 1000 output samples, so the ramp rises by 1250 /
    // 96000 and the result is 1.25. The head must not wrap between the two samples, and they must
    // differ.
    return (out.getSample(0, to) - out.getSample(0, from)) * rampLength / (to - from);
}
} // namespace

TEST(HostTempo, TheHostTempoDrivesTheBlockAndReachesTheParameterAfterTheTimer)
{
    struct Case
    {
        const char* name;
        int midiMode;
        bool position, reportsTempo;
        double hostBpm;
        // Tempo in force divided by 140: 210 / 140 = 1.5, or 175 / 140 = 1.25 without a host
        // tempo.
        double expectedSpeed; // the loop is at 140 BPM, the parameter at 175
        bool expectedHostTempo;
        float expectedParameterAfterTimer;
    };
    const Case cases[] = {
        {"host at 140 plays at 140 at once", 0, true, true, 140.0, 1.0, true, 140.0f},
        {"host at 210", 1, true, true, 210.0, 1.5, true, 210.0f},
        {"MIDI clock mode ignores the host", 2, true, true, 140.0, 1.25, false, 175.0f},
        {"no position, no host tempo", 0, false, true, 140.0, 1.25, false, 175.0f},
        {"a position without a tempo", 0, true, false, 140.0, 1.25, false, 175.0f},
        {"a tempo of zero is no tempo", 0, true, true, 0.0, 1.25, false, 175.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProcessorHarness h;
        h.processor->getPlayer().installBuffer(PlayerTestSupport::makeRamp(1, rampLength),
                                               ProcessorHarness::sampleRate);
        h.set(Param::numSlices, 1.0f);
        h.set(Param::sourceBPM, 140.0f);
        h.set(Param::midiSequencing, static_cast<float>(c.midiMode));
        h.playHead.available = c.position;
        h.playHead.reportBpm = c.reportsTempo;
        h.playHead.setTempo(c.hostBpm);
        h.block(64);
        ASSERT_FLOAT_EQ(h.value(Param::targetBPM), 175.0f) << "the parameter waits for the timer";

        h.processor->getPlayer().triggerSlice(0, true);
        juce::AudioBuffer<float> out(2, 4100);
        out.clear();
        h.outStart = h.position;
        h.block(4100, &out);
        // Even at speed 1.5 the block uses about 6150 of the 96000 ramp frames, so no loop jump
        // falls into the measured stretch.
        EXPECT_NEAR(speedBetween(out, 3000, 4000), c.expectedSpeed, 1e-4);
        EXPECT_EQ(h.processor->getHostTempo().has_value(), c.expectedHostTempo);
        if (c.expectedHostTempo)
        {
            EXPECT_DOUBLE_EQ(h.processor->getHostTempo().value_or(0.0), c.hostBpm);
        }

        h.processor->processDeferredChanges();
        EXPECT_NEAR(h.value(Param::targetBPM), c.expectedParameterAfterTimer, 0.05f);
    }
}
