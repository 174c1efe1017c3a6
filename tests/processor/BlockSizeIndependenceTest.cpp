// What the processor plays must not depend on how the host cuts its blocks: every change the
// instrument makes by itself (the BREAK dice at a step, what they switch, a stutter suspending the
// time-stretch) takes hold at its own sample.
#include "support/ProcessorHarness.h"
#include "support/SyntheticAudio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using P = Param;

struct Setting
{
    Param parameter;
    float value;
};

struct Played
{
    juce::AudioBuffer<float> audio;
    bool tapeMoved = false; // the tape stop slowed the playback at some block's end
};

// `patternSeed` draws the JOLT pattern as the settings take hold, `seed` everything after.
Played play(const std::vector<Setting>& settings, uint32_t patternSeed, uint32_t seed, int total,
            const std::function<int(int)>& blockSize)
{
    ProcessorHarness h(4096, false);
    h.processor->seedRandom(patternSeed);
    h.loadBreak(SyntheticAudio::distinctHitBreak(120.0, 1, ProcessorHarness::sampleRate));
    h.set(P::sourceBPM, 120.0f);
    h.set(P::targetBPM, 120.0f);
    h.set(P::crossfade, 2.0f);
    h.set(P::outputStereo, 1.0f);
    for (const auto& s : settings)
        h.set(s.parameter, s.value);
    h.block(512);
    h.processor->seedRandom(seed);
    h.set(P::sequencerEnabled, 1.0f);

    Played played;
    played.audio.setSize(2, total);
    h.outStart = h.position;
    for (int i = 0; h.position - h.outStart < total; ++i)
    {
        h.block(std::min(blockSize(i), static_cast<int>(total - (h.position - h.outStart))), &played.audio);
        played.tapeMoved =
            played.tapeMoved || h.processor->getPlayer().getPlaybackSnapshot().tapeStop.speed < 0.99f;
    }
    return played;
}

int firstDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (a.getSample(c, i) != b.getSample(c, i))
                return i;
    return -1;
}
} // namespace

TEST(BlockSizeIndependence, TheInstrumentsOwnChangesLandOnTheirSample)
{
    struct Case
    {
        std::string name;
        std::vector<Setting> settings;
        uint32_t patternSeed, seed;
        bool tapeStops = false;
    };
    const std::vector<Setting> breakOverPattern = {{P::breakAmount, 85.0f},
                                                   {P::breakAllowTapestop, 0.0f},
                                                   {P::breakAllowDecimation, 1.0f},
                                                   {P::joltKnobMode, 6.0f},
                                                   {P::sequencerStepDuration, 0.5f}};
    const Case cases[] = {
        // Reverse, stutter, time-stretch, jumps, braindance, decimation and rerolls at the steps.
        {"break dice over a jolt pattern", breakOverPattern, 3, 77},
        // The dice start a stutter while the time-stretch runs: it is suspended until the stutter's
        // last repeat, however many blocks begin inside the stutter.
        {"a stutter the dice start while time-stretching", breakOverPattern, 16, 4242},
        // The tape stop moves in steps of its own, wherever blocks begin.
        {"tape stops the dice start and end",
         {{P::breakAmount, 100.0f},
          {P::breakAllowReverse, 0.0f},
          {P::breakAllowStutter, 0.0f},
          {P::breakAllowTunnel, 0.0f},
          {P::tapeStopOnTime, 40.0f},
          {P::tapeStopOffTime, 60.0f},
          {P::sequencerStepDuration, 0.5f}},
         5,
         9,
         true},
    };
    constexpr int total = 4 * 96000;
    const int varying[] = {1, 37, 480, 1000, 3, 256, 129};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto reference = play(c.settings, c.patternSeed, c.seed, total, [](int) { return 1; });
        ASSERT_GT(reference.audio.getMagnitude(0, total), 0.05f);
        EXPECT_EQ(reference.tapeMoved, c.tapeStops);
        for (const int size : {32, 100, 1000, 0})
        {
            SCOPED_TRACE(size > 0 ? "blocks of " + std::to_string(size) : std::string("varying blocks"));
            const auto output = play(c.settings, c.patternSeed, c.seed, total,
                                     [size, &varying](int i) { return size > 0 ? size : varying[i % 7]; });
            EXPECT_EQ(firstDifference(reference.audio, output.audio), -1);
        }
    }
}
