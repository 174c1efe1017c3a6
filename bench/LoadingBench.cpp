#include "loading/AudioFileDecoder.h"
#include "loading/SlicePersistence.h"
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
