#include "processor/InstrumentSession.h"
#include "processor/VorloAudioProcessor.h"
#include "support/AudioDeviceThread.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <benchmark/benchmark.h>

#include <chrono>

// The message thread's time to write a kit of 16 slices (16 WAVs of 24 bits and the SFZ) from a
// 10 s stereo break at 44.1 kHz, while the audio runs: what a click on KIT or a drag waits for.
static void BM_ExportKitOf16SlicesFrom10sBreak(benchmark::State& state)
{
    TempDirectory folder;
    VorloAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(48000.0, AudioDeviceThread::blockSize);
    processor.prepareToPlay(48000.0, AudioDeviceThread::blockSize);
    processor.getPlayer().installBuffer(
        std::make_shared<juce::AudioBuffer<float>>(TestAudioFile::makeTone(2, 44100 * 10)), 44100.0);
    processor.getPlayer().resetSlicesEvenly(16);
    processor.params().setNotifyingHost(Param::numSlices, 16.0f);
    AudioDeviceThread device(processor);
    auto& session = processor.getSession();

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto kit = session.writeKit(folder.path());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (kit.findChildFiles(juce::File::findFiles, false, "*.wav").size() != 16)
        {
            state.SkipWithError("the kit was not written");
            return;
        }
        kit.deleteRecursively();
    }
}
BENCHMARK(BM_ExportKitOf16SlicesFrom10sBreak)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
