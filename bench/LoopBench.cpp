#include "processor/LoopFileWriter.h"
#include "processor/LoopRenderer.h"
#include "processor/NewFiles.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticAudio.h"
#include "support/TempDirectory.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

// The LOOP export of four bars at 120 BPM (8 s at 48 kHz) with BREAK and a JOLT pattern at work:
// copying what plays, making the render's own processor, rendering, encoding the 24-bit WAV and
// its MIDI file, and writing both. The window waits for none of it; this is how long the drag
// may have to wait after the press.
static void BM_LoopRenderFourBars(benchmark::State& state)
{
    ProcessorHarness h(4096, false);
    h.loadBreak(SyntheticAudio::distinctHitBreak(120.0, 5, ProcessorHarness::sampleRate)); // a 10 s break
    h.set(Param::sourceBPM, 120.0f);
    h.set(Param::targetBPM, 120.0f);
    h.set(Param::numSlices, 16.0f);
    h.set(Param::breakAmount, 80.0f);
    h.set(Param::joltKnobMode, 8.0f);
    h.set(Param::sequencerStepDuration, 0.5f);
    h.block(512);
    TempDirectory folder;

    double capturing = 0.0, rendering = 0.0, encoding = 0.0, writing = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto request = LoopRenderer::capture(*h.processor, 4, 1);
        auto twin = std::make_unique<VorloAudioProcessor>(VorloAudioProcessor::Offline{});
        const auto captured = secondsSince(start);
        const auto render = LoopRenderer::render(request, *twin);
        const auto rendered = secondsSince(start);
        const auto wav = NewFiles::wav24(render.audio, render.sampleRate);
        const auto midi = LoopFileWriter::encodeMidi(render);
        const auto encoded = secondsSince(start);
        const auto written = LoopFileWriter::writeNewFile(wav, folder.path(), "loop", ".wav");
        LoopFileWriter::writeNewFile(midi, folder.path(), "loop", ".mid");
        const auto total = secondsSince(start);
        benchmark::DoNotOptimize(written);
        state.SetIterationTime(total);
        capturing += captured;
        rendering += rendered - captured;
        encoding += encoded - rendered;
        writing += total - encoded;
        twin.reset();
    }
    const auto perRenderMs = 1000.0 / static_cast<double>(state.iterations());
    state.counters["capture_and_processor_ms"] = capturing * perRenderMs;
    state.counters["render_ms"] = rendering * perRenderMs;
    state.counters["encode_ms"] = encoding * perRenderMs;
    state.counters["write_ms"] = writing * perRenderMs;
}
BENCHMARK(BM_LoopRenderFourBars)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
