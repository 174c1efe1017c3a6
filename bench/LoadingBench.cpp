#include "analysis/PitchPreserveCoordinator.h"
#include "loading/AudioFileDecoder.h"
#include "loading/SampleLoadController.h"
#include "loading/SlicePersistence.h"
#include "processor/ParameterSampleSettings.h"
#include "processor/VorloAudioProcessor.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <benchmark/benchmark.h>

namespace
{
// A 60 s stereo 44.1 kHz break in both formats, with a slice file for each, made once per run.
struct LoadingFixture
{
    TempStoreDirectories dirs;
    juce::File wav = dirs.root().file("break60.wav");
    juce::File flac = dirs.root().file("break60.flac");
    juce::AudioFormatManager formats;

    LoadingFixture()
    {
        formats.registerBasicFormats();
        juce::Random rng(1);
        auto audio = TestAudioFile::makeTone(2, 44100 * 60);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.addSample(c, i, 0.1f * (rng.nextFloat() - 0.5f)); // keeps FLAC from compressing it away
        TestAudioFile::write(wav, audio, 44100.0);
        TestAudioFile::write(flac, audio, 44100.0);

        SlicePersistence store;
        for (const auto& f : {wav, flac})
        {
            store.scheduleSave(SlicePersistence::computeFileHash(f), {0.0f, 0.25f, 0.5f, 0.75f, 1.0f},
                               juce::ValueTree("SampleState"), {}, 1000);
            store.saveImmediately();
        }
    }

    const juce::File& file(int which) const { return which == 0 ? wav : flac; }
};

LoadingFixture& fixture()
{
    static LoadingFixture f;
    return f;
}

void setLabel(benchmark::State& state)
{
    state.SetLabel(state.range(0) == 0 ? "wav" : "flac");
}
} // namespace

static void BM_LoadingDecodeOnly(benchmark::State& state)
{
    auto& fx = fixture();
    for (auto _ : state)
    {
        auto r = AudioFileDecoder::decodeFile(fx.formats, fx.file((int)state.range(0)));
        benchmark::DoNotOptimize(r.buffer.getReadPointer(0));
    }
    setLabel(state);
}
BENCHMARK(BM_LoadingDecodeOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_LoadingHashOnly(benchmark::State& state)
{
    auto& fx = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(SlicePersistence::computeFileHash(fx.file((int)state.range(0))));
    setLabel(state);
}
BENCHMARK(BM_LoadingHashOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the preload worker does for a plain file: decode, hash, read the slice store.
static void BM_LoadingDecodeHashAndStoreRead(benchmark::State& state)
{
    auto& fx = fixture();
    for (auto _ : state)
    {
        const auto& f = fx.file((int)state.range(0));
        auto r = AudioFileDecoder::decodeFile(fx.formats, f);
        SlicePersistence::SavedState saved;
        const bool found = SlicePersistence::loadState(SlicePersistence::computeFileHash(f), saved);
        if (!r.success || !found)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(r.buffer.getReadPointer(0));
    }
    setLabel(state);
}
BENCHMARK(BM_LoadingDecodeHashAndStoreRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

namespace
{
// A playing processor with the window's load controller, and a 10 s stereo WAV and a corpus MP3
// that both have slices in the (temporary) slice store.
struct DropFixture
{
    TempStoreDirectories dirs;
    ScopedEnvironmentVariable home{"HOME", dirs.root().path().getFullPathName()};
    juce::File wav = dirs.root().file("break10.wav");
    juce::File mp3 = juce::File(VORLO_CORPUS_DIR).getChildFile("loops/rockbreak_120BPM_4bars.mp3");
    VorloAudioProcessor processor;
    ParameterSampleSettings settings{processor.params()};
    PitchPreserveCoordinator pitch{processor.getPlayer(), settings};
    SampleLoadController loader{processor.getPlayer(), settings, pitch};

    DropFixture()
    {
        juce::Random rng(3);
        auto audio = TestAudioFile::makeTone(2, 441000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.addSample(c, i, 0.1f * (rng.nextFloat() - 0.5f));
        TestAudioFile::write(wav, audio, 44100.0);

        SlicePersistence store;
        for (const auto& f : {wav, mp3})
            if (f.existsAsFile())
            {
                store.scheduleSave(SlicePersistence::computeFileHash(f), {0.0f, 0.2f, 0.45f, 0.7f, 1.0f},
                                   juce::ValueTree("SampleState"), {}, 1000);
                store.saveImmediately();
            }

        processor.prepareToPlay(48000.0, 512);
        processor.getPlayer().triggerSlice(0, true); // the swap crossfades, as while playing
    }
};

DropFixture& dropFixture()
{
    static DropFixture f;
    return f;
}
} // namespace

// From a drop to the new audio in the player, which the next block plays: decode, hash, slice
// store, stored slices and state applied, crossfaded swap. The message loop turns every 1 ms.
static void BM_LoadingDropToAudible(benchmark::State& state)
{
    auto& fx = dropFixture();
    const auto& file = state.range(0) == 0 ? fx.wav : fx.mp3;
    if (!file.existsAsFile())
    {
        state.SkipWithError(("no MP3 in the corpus at " + file.getFullPathName()).toRawUTF8());
        return;
    }
    for (auto _ : state)
    {
        const auto before = fx.processor.getPlayer().getBuffer();
        fx.loader.attemptFilePreload(file);
        while (fx.processor.getPlayer().getBuffer() == before)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    state.SetLabel(state.range(0) == 0 ? "wav, 10 s stereo" : "mp3, 8 s stereo (corpus)");
}
BENCHMARK(BM_LoadingDropToAudible)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
