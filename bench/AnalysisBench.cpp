#include "analysis/AutoSliceBoundaries.h"
#include "analysis/OnsetMethod.h"
#include "analysis/PitchPreserveRenderer.h"
#include "analysis/SliceAnalyzer.h"
#include "analysis/ZeroCrossingSnap.h"
#include "support/SyntheticAudio.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sys/resource.h>
#include <time.h>

namespace
{
constexpr double rate = 44100.0;

const std::vector<double>& tenSecondBreak()
{
    static const auto samples = []
    {
        auto audio = SyntheticAudio::drumBreak(SyntheticAudio::basicBeat(96.0, 4), rate, 10.0);
        SyntheticAudio::addNoise(audio, 1.0e-4f);
        return SyntheticAudio::channelAsDoubles(audio);
    }();
    return samples;
}

const juce::AudioBuffer<float>& sixtySecondStereoBreak()
{
    static const auto audio = []
    {
        auto a = SyntheticAudio::drumBreak(SyntheticAudio::basicBeat(120.0, 30), rate, 60.0, 2);
        SyntheticAudio::addNoise(a, 1.0e-4f);
        return a;
    }();
    return audio;
}

// CPU seconds of every thread of this process, and of finished child processes: wall time on a
// shared machine depends on the load, CPU time much less.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double childrenCpuSeconds()
{
    rusage usage{};
    // RUSAGE_CHILDREN counts a child only once it has ended and been waited for, so a reading
    // taken while the tool still runs would miss its time.
    getrusage(RUSAGE_CHILDREN, &usage);
    return (double)usage.ru_utime.tv_sec + (double)usage.ru_stime.tv_sec +
           ((double)usage.ru_utime.tv_usec + (double)usage.ru_stime.tv_usec) * 1e-6;
}

// Seconds of audio analysed per second of wall time: the real-time factor.
void reportRealTimeFactor(benchmark::State& state, double audioSeconds)
{
    // The library multiplies this value by the iteration count and divides by the measured time:
    // 10 s of audio at 50 ms per iteration gives 200.
    state.counters["x_realtime"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OnsetDetection10s(benchmark::State& state)
{
    const auto& samples = tenSecondBreak();
    const auto method = Onsets::OnsetMethod::consensusMethodNames()[(int)state.range(0)];
    state.SetLabel(method.toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(Onsets::SliceAnalyzer::detectOnsetsInternal(samples, rate, method));
    reportRealTimeFactor(state, 10.0);
}
// DenseRange includes both ends, so this makes nine runs, and each index must exist in
// consensusMethodNames(). A tenth method is not measured until the range grows.
BENCHMARK(BM_OnsetDetection10s)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

void BM_ConsensusOnsets10s(benchmark::State& state)
{
    const auto& samples = tenSecondBreak();
    Onsets::SliceAnalyzerOptions options;
    options.targetCount = 16;
    for (auto _ : state)
        benchmark::DoNotOptimize(Onsets::SliceAnalyzer::findConsensusOnsets(samples, rate, options));
    reportRealTimeFactor(state, 10.0);
}
BENCHMARK(BM_ConsensusOnsets10s)->Unit(benchmark::kMillisecond);

// One marker moved or added by hand, on a 60 s stereo break: the mix of 4 ms around it and the
// search. The positions walk through the break so no two calls read the same samples.
void BM_SnapOneMarker(benchmark::State& state)
{
    const auto& audio = sixtySecondStereoBreak();
    float position = 0.001f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ZeroCrossingSnap::snapPosition(audio, rate, position));
        position = position < 0.99f ? position + 0.0137f : 0.001f;
    }
}
BENCHMARK(BM_SnapOneMarker)->Unit(benchmark::kMicrosecond);

// AUTO on 10 s into 16 slices with either refinement, the 100 ms window and the zero-crossing snap.
void BM_AutoSlice10s(benchmark::State& state)
{
    const auto& samples = tenSecondBreak();
    juce::AudioBuffer<float> audio(1, (int)samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        audio.setSample(0, (int)i, (float)samples[i]);
    Onsets::SliceAnalyzerOptions options;
    options.targetCount = 16;
    options.refinement =
        state.range(0) == 0 ? Onsets::Refinement::attackStart : Onsets::Refinement::varianceSplit;
    options.snapToZeroCrossings = true;
    state.SetLabel(state.range(0) == 0 ? "attack start" : "variance split");
    for (auto _ : state)
        benchmark::DoNotOptimize(AutoSliceBoundaries::compute(samples, audio, rate, options));
    reportRealTimeFactor(state, 10.0);
}
BENCHMARK(BM_AutoSlice10s)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Rubber Band runs threads of its own in offline mode, so wall time is what the user waits for.
void BM_PitchPreserveRender60sStereo(benchmark::State& state)
{
    // Benchmark arguments are integers, so the ratio comes in hundredths: 110 gives 1.1.
    const double ratio = (double)state.range(0) / 100.0;
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(PitchPreserveRenderer::render(sixtySecondStereoBreak(), rate, ratio));
    state.counters["all_threads_cpu_s"] = (processCpuSeconds() - cpuBefore) / (double)state.iterations();
    reportRealTimeFactor(state, 60.0);
}
// UseRealTime also makes the rate counter divide by wall time; by default it divides by the CPU
// time of the benchmark's own thread.
BENCHMARK(BM_PitchPreserveRender60sStereo)
    ->Arg(110)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The same job through the `rubberband` command-line tool (R2 engine, its defaults), file to file.
void BM_RubberbandCli60sStereo(benchmark::State& state)
{
    const double ratio = (double)state.range(0) / 100.0;
    const auto input = juce::File::createTempFile(".wav");
    const auto output = juce::File::createTempFile(".wav");
    {
        // The inner block ends the writer's life before the tool starts: its destructor completes
        // the WAV header and closes the stream.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(input), rate, 2, 32, {}, 0));
        if (writer == nullptr)
        {
            state.SkipWithError("cannot write the input file");
            return;
        }
        writer->writeFromAudioSampleBuffer(sixtySecondStereoBreak(), 0,
                                           sixtySecondStereoBreak().getNumSamples());
    }
    const juce::StringArray command{
        "rubberband", "-q", "-t", juce::String(ratio), input.getFullPathName(), output.getFullPathName()};
    const double cpuBefore = childrenCpuSeconds();
    for (auto _ : state)
    {
        juce::ChildProcess process;
        // The order matters: the exit code means something only after a successful start and a
        // finished wait, here at most ten minutes.
        if (!process.start(command) || !process.waitForProcessToFinish(600000) || process.getExitCode() != 0)
        {
            // SkipWithError does not leave the loop by itself, hence the break, after which the
            // temporary files are still deleted.
            state.SkipWithError("rubberband (Debian rubberband-cli) did not run");
            break;
        }
    }
    state.counters["all_threads_cpu_s"] = (childrenCpuSeconds() - cpuBefore) / (double)state.iterations();
    reportRealTimeFactor(state, 60.0);
    input.deleteFile();
    output.deleteFile();
}
BENCHMARK(BM_RubberbandCli60sStereo)
    ->Arg(110)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
} // namespace
