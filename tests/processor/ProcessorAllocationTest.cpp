/*
 * Renders twenty seconds of audio for each of two scenarios, in blocks of random size, and demands
 * that the audio callback allocates no memory. A scenario starts with controller mappings and
 * break effects in place, then writes its MIDI script into the harness before the first block
 * runs. The allocation counter is armed only around processBlock, so filling the MIDI buffer,
 * moving the play head and draining deferred changes may allocate. At the end the test also
 * requires that effects and decimation were seen on, since a run without them would prove little.
 */
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using Control = CCLearnManager::ControlID;

void mapControllers(VorloAudioProcessor& p)
{
    // Built by hand in the shape setState reads: one Mapping child for each pair, with control and
    // cc stored as integers.
    juce::ValueTree tree("CCMappings");
    const std::pair<Control, int> mappings[] = {{Control::reverse, 10},      {Control::breakKnob, 11},
                                                {Control::joltKnob, 12},     {Control::numSlices, 13},
                                                {Control::tunnelToggle, 14}, {Control::stutterToggle, 15},
                                                {Control::joltReroll, 16},   {Control::fileNavigator, 17}};
    for (const auto& [control, cc] : mappings)
    {
        juce::ValueTree m("Mapping");
        m.setProperty("control", static_cast<int>(control), nullptr);
        m.setProperty("cc", cc, nullptr);
        tree.appendChild(m, nullptr);
    }
    p.getCCLearnManager().setState(tree);
}

void everyEffectAtFullBreak(ProcessorHarness& h)
{
    h.set(Param::breakAmount, 100.0f);
    for (auto p : {Param::breakAllowReverse, Param::breakAllowStutter, Param::breakAllowTimestretch,
                   Param::breakAllowTapestop, Param::breakAllowJump, Param::breakAllowReroll,
                   Param::breakAllowBraindance, Param::breakAllowDecimation, Param::breakAllowTunnel})
        h.set(p, 1.0f);
}

void controllerTraffic(MidiScript& midi, int64_t length, std::mt19937& rng)
{
    std::uniform_int_distribution<int> cc(10, 19); // every playback mode and crossfade too
    std::uniform_int_distribution<int> value(0, 127);
    // One message every 1500 samples from sample 100 gives 640 messages over the 960000 samples of
    // a run.
    for (int64_t t = 100; t < length; t += 1500)
        midi.controller(t, cc(rng), value(rng));
}
} // namespace

TEST(ProcessorAllocation, CallbackNeverAllocatesWithMidiSyncControllersAndBreak)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    // constexpr lets the scenario lambdas below read it although they capture nothing.
    constexpr int64_t length = 48000 * 20;
    struct Scenario
    {
        const char* name;
        std::function<void(ProcessorHarness&, std::mt19937&)> setUp;
    };
    const Scenario scenarios[] = {
        {"host transport, notes and controllers",
         [](ProcessorHarness& h, std::mt19937& rng)
         {
             h.set(Param::targetBPM, 174.0f);
             h.playHead.setTempo(174.0);
             h.set(Param::sequencerSwing, 30.0f);
             h.set(Param::sequencerStepDuration, 0.5f);
             h.playHead.play(true);
             std::uniform_int_distribution<int> note(0, 60);
             for (int64_t t = 50; t < length; t += 2333)
             {
                 h.midi.noteOn(t, note(rng));
                 // The note-off names note 1 whatever note was drawn; it comes 900 samples after
                 // the note-on, well before the next one 2333 samples on.
                 h.midi.noteOff(t + 900, 1);
             }
             controllerTraffic(h.midi, length, rng);
         }},
        {"MIDI clock with start, stop and continue",
         [](ProcessorHarness& h, std::mt19937& rng)
         {
             h.set(Param::midiSequencing, 2.0f);
             h.set(Param::sequencerSwing, 50.0f);
             // Five runs start at 1000, 193000, 385000, 577000 and 769000; each is clocked for
             // three seconds and the next starts one second after its stop.
             for (int64_t start = 1000; start < length; start += 48000 * 4)
             {
                 h.midi.clockStart(start);
                 h.midi.clockPulses(start, start + 48000 * 3, 140.0, ProcessorHarness::sampleRate);
                 h.midi.clockStop(start + 48000 * 3);
             }
             h.midi.clockContinue(length - 48000);
             h.midi.clockPulses(length - 48000, length, 140.0, ProcessorHarness::sampleRate);
             controllerTraffic(h.midi, length, rng);
         }},
    };

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.name);
        ProcessorHarness h;
        // The fixed seed drives notes, controllers and block sizes in turn, so a failing run can
        // be repeated.
        std::mt19937 rng(8);
        mapControllers(*h.processor);
        everyEffectAtFullBreak(h);
        scenario.setUp(h, rng);

        juce::AudioBuffer<float> buffer(2, 4096);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);
        std::uniform_int_distribution<int> blockSize(1, 1024);
        size_t allocations = 0;
        int blocks = 0;
        int effectsSeen = 0;
        bool decimationSeen = false;
        while (h.position < length)
        {
            const int n = blockSize(rng);
            // Blocks of up to 1024 samples fit the 4096 allocated above, and the last argument
            // tells JUCE to keep that storage.
            buffer.setSize(2, n, false, false, true);
            h.midi.fillBlock(midi, h.position, n);
            {
                AllocationCounter::ScopedArm arm;
                h.processor->processBlock(buffer, midi);
            }
            allocations += AllocationCounter::count();
            h.playHead.advance(n);
            h.position += n;
            // Every eighth block plays the part of the timer. effectsSeen adds up sightings, so
            // one effect that stays on is counted again each time.
            if (++blocks % 8 == 0)
            {
                h.processor->processDeferredChanges();
                const auto& p = h.processor->params();
                for (auto effect : {Param::reverse, Param::stutterEnabled, Param::timestretchEnabled,
                                    Param::tapeStopEnabled})
                    effectsSeen += p.isOn(effect) ? 1 : 0;
                decimationSeen = decimationSeen || p.asInt(Param::decimation) > 0;
            }
        }
        EXPECT_EQ(allocations, 0u) << "over " << blocks << " blocks";
        // The run really exercised the break: effects were switched on along the way.
        EXPECT_GT(effectsSeen, 0);
        EXPECT_TRUE(decimationSeen);
    }
}
