#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
int currentStep(VorloAudioProcessor& p)
{
    return p.getPlayer().getCurrentStep();
}

float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max(largest, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return largest;
}

// A script of notes, transport or clock; every setting is made before the first block, so no
// change waits for the message thread.
struct Script
{
    const char* name;
    std::function<void(ProcessorHarness&)> setUp;
};

void noteScript(MidiScript& midi, int64_t length)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int64_t> gap(300, 9000);
    std::uniform_int_distribution<int> note(0, 40);
    for (int64_t t = 777; t < length; t += gap(rng))
    {
        const int n = note(rng);
        midi.noteOn(t, n);
        if (n % 3 == 0)
            midi.noteOff(t + gap(rng) / 2, n);
    }
}
} // namespace

TEST(ProcessorTiming, SameScriptGivesTheSameOutputAtAnyBlockSize)
{
    constexpr int length = 48000 * 8;
    const Script scripts[] = {
        {"host transport with swing and notes",
         [](ProcessorHarness& h)
         {
             h.set(Param::targetBPM, 174.0f);
             h.playHead.setTempo(174.0);
             h.set(Param::sequencerSwing, 37.0f);
             h.set(Param::sequencerNumSteps, 16.0f);
             h.playHead.jumpTo(3.3);
             h.playHead.play(true);
             noteScript(h.midi, length);
         }},
        {"notes alone",
         [](ProcessorHarness& h)
         {
             h.set(Param::targetBPM, 120.0f);
             h.playHead.setTempo(120.0);
             h.set(Param::playbackMode, 0.0f); // one-shot slices
             noteScript(h.midi, length);
         }},
        {"MIDI clock with start, stop and continue",
         [](ProcessorHarness& h)
         {
             h.set(Param::targetBPM, 120.0f);
             h.set(Param::midiSequencing, 2.0f);
             h.set(Param::sequencerEnabled, 1.0f);
             h.set(Param::sequencerNumSteps, 16.0f);
             h.set(Param::sequencerSwing, 20.0f);
             h.midi.clockStart(1001);
             h.midi.clockPulses(1001, 48000 * 4 + 17, 120.0, ProcessorHarness::sampleRate);
             h.midi.clockStop(48000 * 4 + 17);
             h.midi.clockContinue(48000 * 5 + 333);
             h.midi.clockPulses(48000 * 5 + 333, length, 120.0, ProcessorHarness::sampleRate);
         }},
    };

    for (const auto& script : scripts)
    {
        SCOPED_TRACE(script.name);
        std::vector<juce::AudioBuffer<float>> outputs;
        for (int blockSize : {32, 256, 2048, 0})
        {
            ProcessorHarness h;
            script.setUp(h);
            outputs.push_back(h.render(length, [blockSize](int i)
                                       { return blockSize > 0 ? blockSize : 1 + (i * 7919) % 3000; }));
        }
        ASSERT_GT(outputs[0].getMagnitude(0, 0, length), 0.1f) << "the script should make sound";
        for (size_t i = 1; i < outputs.size(); ++i)
            EXPECT_EQ(largestDifference(outputs[0], outputs[i]), 0.0f) << "block size case " << i;
    }
}

TEST(ProcessorTiming, HostStepsStartOnTheFirstSampleAtOrAfterTheirTimeForTenMinutes)
{
    // 174 BPM, swing 37 %, 48 kHz: an eighth note is 240000/29 samples; the interval before an odd
    // step is (1 + 0.185) of it, before an even one (1 - 0.185).
    ProcessorHarness h;
    h.set(Param::targetBPM, 174.0f);
    h.playHead.setTempo(174.0);
    h.set(Param::sequencerSwing, 37.0f);
    h.set(Param::sequencerNumSteps, 16.0f);
    h.playHead.play(true);

    const int64_t total = 48000LL * 600;
    int64_t exact = 0; // step time in 1 / (29 * 400) samples
    int steps = 0;
    int misplaced = 0;
    for (int n = 0; h.position < total; ++n)
    {
        const int64_t due = (exact + 29 * 400 - 1) / (29 * 400);
        // Up to the sample before the step: nothing may fire.
        const int before = currentStep(*h.processor);
        while (h.position < due)
            h.block(static_cast<int>(std::min<int64_t>(4096, due - h.position)));
        const int atDue = currentStep(*h.processor);
        h.block(1);
        const int after = currentStep(*h.processor);
        if ((atDue != before || after != (atDue + 1) % 16) && ++misplaced < 5)
            ADD_FAILURE() << "step " << n << " due at " << due << ": step " << before << " -> " << atDue
                          << " -> " << after;
        ++steps;
        exact += 240000LL * (n % 2 == 0 ? 400 + 74 : 400 - 74);
        if (n % 64 == 0)
            h.processor->processDeferredChanges();
    }
    EXPECT_EQ(misplaced, 0);
    EXPECT_GT(steps, 3400);
}

TEST(ProcessorTiming, HostStepsKeepTheirSampleWhenTheHostNeverAnnouncesItsRate)
{
    // The rate given to prepareToPlay is the only one: eighth notes at 120 BPM fall every 12000
    // samples, inside 512-sample blocks, not at the start of the block after.
    ProcessorHarness h(512, true, false);
    ASSERT_EQ(h.processor->getSampleRate(), 0.0);
    h.set(Param::targetBPM, 120.0f);
    h.playHead.setTempo(120.0);
    h.set(Param::sequencerNumSteps, 16.0f);
    h.playHead.play(true);
    h.block(512); // the first step, at sample 0

    for (int step = 1; step <= 4; ++step)
    {
        const int64_t due = 12000LL * step;
        const int stepBefore = currentStep(*h.processor);
        while (h.position + 512 <= due)
            h.block(512);
        ASSERT_EQ(currentStep(*h.processor), stepBefore) << "step " << step << " came early";
        h.block(512); // the block holding the step's sample
        EXPECT_EQ(currentStep(*h.processor), (stepBefore + 1) % 16) << "step " << step << " came late";
    }
}

TEST(ProcessorTiming, LoopJumpBackPlaysOneStepAtOnceAndRestartsTheGrid)
{
    ProcessorHarness h;
    h.set(Param::targetBPM, 120.0f);
    h.set(Param::sequencerNumSteps, 16.0f);
    h.playHead.jumpTo(14.0);
    h.playHead.play(true);
    while (h.playHead.ppq() < 16.0 - 1e-9)
        h.block(480);
    const int before = currentStep(*h.processor);
    h.playHead.jumpTo(0.0);
    h.block(1);
    EXPECT_EQ(currentStep(*h.processor), (before + 1) % 16);
    h.block(12000 - 1);
    EXPECT_EQ(currentStep(*h.processor), (before + 1) % 16);
    h.block(1); // beat 0.5: the first boundary of the new grid
    EXPECT_EQ(currentStep(*h.processor), (before + 2) % 16);
}

TEST(ProcessorTiming, ClockTempoEstimateSettlesOnTheClock)
{
    struct Case
    {
        double bpm;
        double jitterMs;
    };
    for (const Case c : {Case{120.0, 0.0}, Case{174.0, 0.0}, Case{120.0, 1.0}, Case{174.0, 1.0}})
    {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, jitter " << c.jitterMs << " ms");
        ProcessorHarness h;
        h.set(Param::midiSequencing, 2.0f);
        h.set(Param::sequencerEnabled, 1.0f);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> jitter(-c.jitterMs * 48.0, c.jitterMs * 48.0);
        h.midi.clockStart(500);
        h.midi.clockPulses(500, 48000 * 60, c.bpm, ProcessorHarness::sampleRate, [&] { return jitter(rng); });
        for (int i = 0; h.position < 48000 * 60; ++i)
        {
            h.block(512);
            if (i % 3 == 0)
                h.processor->processDeferredChanges();
        }
        EXPECT_NEAR(h.processor->getPlayer().getPlaybackSnapshot().targetBpm, c.bpm, 0.1);
        EXPECT_NEAR(h.value(Param::targetBPM), c.bpm, 0.1);
    }
}

TEST(ProcessorTiming, ClockStepsLandOnTheirPulseAcrossStartStopAndContinue)
{
    ProcessorHarness h;
    h.set(Param::midiSequencing, 2.0f);
    h.set(Param::sequencerNumSteps, 16.0f);
    h.set(Param::targetBPM, 120.0f);
    // The sequencer switch is off: Start turns it on (the host hears of it when the timer runs,
    // here after every block), Stop turns it off again.
    // Start at 1000, pulses every 1000 samples: steps at pulses 0, 12, 24 (samples 1000, 13000, 25000).
    h.midi.clockStart(1000);
    h.midi.clockPulses(1000, 30500, 120.0, ProcessorHarness::sampleRate);
    h.midi.clockStop(30500);
    h.midi.clockContinue(40250);
    h.midi.clockPulses(40250, 60000, 120.0, ProcessorHarness::sampleRate);

    struct Probe
    {
        int64_t at;
        int expectedStep; // currentStep after the 1-sample block at `at`
    };
    // Stop leaves the step where it was; Continue after Stop plays step 0 again.
    const Probe probes[] = {{999, 0},   {1000, 1},  {12999, 1}, {13000, 2}, {25000, 3},
                            {30600, 3}, {40249, 3}, {40250, 1}, {52249, 1}, {52250, 2}};
    for (const auto& probe : probes)
    {
        while (h.position < probe.at)
        {
            h.block(static_cast<int>(std::min<int64_t>(700, probe.at - h.position)));
            h.processor->processDeferredChanges();
        }
        h.block(1);
        h.processor->processDeferredChanges();
        EXPECT_EQ(currentStep(*h.processor), probe.expectedStep) << "after sample " << probe.at;
    }
}
