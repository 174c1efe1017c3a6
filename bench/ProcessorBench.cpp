/*
 * Times processBlock back to back for three scenarios at two block sizes. The set-up chooses one
 * clock source, the host's play head or incoming MIDI clock, and the loop then moves the play head
 * and the MIDI position forward by one block per callback, so both stay on the same sample.
 */
#include "support/ProcessorHarness.h"

#include <benchmark/benchmark.h>

namespace
{
// Whole audio callbacks of the processor with a loaded break, reported as a share of real time.
enum class Scenario
{
    hostTransport,
    hostTransportFullBreak,
    midiClockFullBreak,
};

void setUp(ProcessorHarness& h, Scenario scenario)
{
    h.set(Param::targetBPM, 174.0f);
    h.playHead.setTempo(174.0);
    h.set(Param::sequencerStepDuration, 0.5f); // sixteenths
    h.set(Param::sequencerSwing, 30.0f);

    if (scenario != Scenario::hostTransport)
    {
        h.set(Param::breakAmount, 100.0f);
        for (auto p : {Param::breakAllowReverse, Param::breakAllowStutter, Param::breakAllowTimestretch,
                       Param::breakAllowTapestop, Param::breakAllowJump, Param::breakAllowReroll,
                       Param::breakAllowBraindance, Param::breakAllowDecimation, Param::breakAllowTunnel})
            h.set(p, 1.0f);
    }

    if (scenario == Scenario::midiClockFullBreak)
    {
        h.set(Param::midiSequencing, 2.0f);
        h.midi.clockStart(0);
        // The pulses use the same 174 BPM as the parameter and the play head. 28,800,000 samples
        // of clock cover 450,000 blocks of 64 or 56,250 of 512.
        h.midi.clockPulses(0, 48000LL * 600, 174.0, ProcessorHarness::sampleRate);
    }
    else
    {
        h.playHead.play(true);
    }
}

void processorCallback(benchmark::State& state)
{
    const auto scenario = static_cast<Scenario>(state.range(0));
    const int blockSize = static_cast<int>(state.range(1));

    ProcessorHarness h(blockSize);
    setUp(h, scenario);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    // At 48 kHz, 33 ms is 1584 samples: a tick every 24 blocks of 64 or 3 of 512. The minimum of 1
    // keeps the modulo below from dividing by zero when a block is longer than 33 ms.
    const int blocksPerTimerTick =
        std::max(1, static_cast<int>(0.033 * ProcessorHarness::sampleRate) / blockSize);

    int64_t blocks = 0;
    for (auto _ : state)
    {
        // Must run before the position advances, as it collects the events of the block that
        // starts there.
        h.midi.fillBlock(midi, h.position, blockSize);
        h.processor->processBlock(buffer, midi);
        h.playHead.advance(blockSize);
        h.position += blockSize;
        // The message thread's timer, so effects the break sets land as in a host.
        if (++blocks % blocksPerTimerTick == 0)
            h.processor->processDeferredChanges();
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
    }

    const double audioSeconds = static_cast<double>(blocks) * blockSize / ProcessorHarness::sampleRate;
    // Inverting the rate turns it into a load: 10 s of audio rendered in 0.5 s gives 0.1 / 0.5 =
    // 0.2, inverted 5 percent.
    state.counters["realtime_percent"] =
        benchmark::Counter(audioSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(processorCallback)
    ->ArgNames({"scenario", "block"})
    ->ArgsProduct({{static_cast<int>(Scenario::hostTransport),
                    static_cast<int>(Scenario::hostTransportFullBreak),
                    static_cast<int>(Scenario::midiClockFullBreak)},
                   {64, 512}})
    ->Unit(benchmark::kMicrosecond);
