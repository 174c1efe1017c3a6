#include "editor/VorloAudioProcessorEditor.h"
#include "processor/VorloAudioProcessor.h"
#include "support/AudioDeviceThread.h"
#include "support/EditorHarness.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

// The message thread's time to open the window on an instrument that plays a 10-minute stereo
// break, with an audio device rendering: construction, its first layout and its first full paint.
static void BM_SessionOpenWindowOn10MinuteBreak(benchmark::State& state)
{
    EditorHarness h(static_cast<double>(state.range(0)), EditorHarness::Audio::byTheTest);
    h.editor.reset();
    h.processor->params().setNotifyingHost(Param::playbackMode, 2.0f); // looping
    h.processor->getPlayer().triggerSlice(0, true);
    AudioDeviceThread device(*h.processor);
    juce::Image image(juce::Image::ARGB, 840, 550, true);
    double constructing = 0.0, painting = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto window = std::make_unique<VorloAudioProcessorEditor>(*h.processor);
        const auto built = secondsSince(start);
        {
            juce::Graphics g(image);
            window->paintEntireComponent(g, false);
        }
        const auto total = secondsSince(start);
        state.SetIterationTime(total);
        constructing += built;
        painting += total - built;
        window.reset();
    }
    const auto perOpenMs = 1000.0 / static_cast<double>(state.iterations());
    state.counters["construct_ms"] = constructing * perOpenMs;
    state.counters["paint_ms"] = painting * perOpenMs;
}
BENCHMARK(BM_SessionOpenWindowOn10MinuteBreak)
    ->Arg(2)
    ->Arg(600)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The message thread's time in a host restore of a session naming a 60 s stereo break (decode,
// hash, slice store, parameters, slots) and the session taking it up, while the audio runs.
static void BM_SessionHostRestoreOf60sBreak(benchmark::State& state)
{
    TempStoreDirectories stores;
    ScopedEnvironmentVariable home{"HOME", stores.root().path().getFullPathName()};
    const auto file = stores.root().file("break60.wav");
    TestAudioFile::write(file, TestAudioFile::makeTone(2, 44100 * 60), 44100.0);

    juce::MemoryBlock saved;
    {
        VorloAudioProcessor source;
        source.setStateInformation(nullptr, 0);
        source.setLastLoadedFilePath(file.getFullPathName());
        source.getStateInformation(saved);
    }

    VorloAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, AudioDeviceThread::blockSize);
    processor.prepareToPlay(48000.0, AudioDeviceThread::blockSize);
    AudioDeviceThread device(processor);
    for (auto _ : state)
    {
        processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        if (processor.getPlayer().getBufferLength() != 44100 * 60)
        {
            state.SkipWithError("the break was not restored");
            return;
        }
    }
}
BENCHMARK(BM_SessionHostRestoreOf60sBreak)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
