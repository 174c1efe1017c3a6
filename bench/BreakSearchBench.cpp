#include "loading/BreakSearch.h"
#include "support/TempDirectory.h"

#include <benchmark/benchmark.h>
#include <juce_cryptography/juce_cryptography.h>

namespace
{
// 5,000 files named like audio in 50 folders of 100, as a sample library is kept: 20 of them the
// size of the 1 MB break with other content, the break itself last of all, under another name.
struct SearchFixture
{
    static constexpr size_t breakSize = 1 << 20;
    TempDirectory temp;
    juce::File root = temp.path();
    juce::String hash;

    static juce::MemoryBlock bytes(int seed, size_t size)
    {
        juce::MemoryBlock block(size);
        juce::Random random(seed);
        random.fillBitsRandomly(block.getData(), block.getSize());
        return block;
    }

    SearchFixture()
    {
        for (int i = 0; i < 5000; ++i)
        {
            const auto folder = root.getChildFile("pack " + juce::String(i / 100).paddedLeft('0', 2));
            folder.createDirectory();
            const bool decoy = i % 250 == 0;
            const auto data = bytes(i, decoy ? breakSize : 200 + static_cast<size_t>(i % 97));
            folder.getChildFile("hit " + juce::String(i) + ".wav")
                .replaceWithData(data.getData(), data.getSize());
        }
        const auto original = bytes(-1, breakSize);
        hash = juce::MD5(original).toHexString();
        root.getChildFile("pack 49/zz renamed.wav").replaceWithData(original.getData(), original.getSize());
    }
};

SearchFixture& fixture()
{
    static SearchFixture f;
    return f;
}
} // namespace

// Arg 0: by content hash and size (a state that knows them); 1: by name only (an old state), the
// name not there; 2: by hash, the break not there (every same-size file is hashed).
static void BM_BreakSearchOver5000Files(benchmark::State& state)
{
    auto& fx = fixture();
    const auto which = state.range(0);
    // The break was "b.wav": renamed, it is known only by its content.
    const auto byHash = which == 0 ? fx.hash : juce::String::repeatedString("f", 32);
    const BreakSearch::Target target{"b.wav", which == 1 ? juce::String() : byHash,
                                     which == 1 ? -1 : static_cast<juce::int64>(SearchFixture::breakSize)};
    BreakSearch::Outcome outcome;
    for (auto _ : state)
    {
        outcome = BreakSearch::run(target, {fx.root}, {100000, 8, 60.0});
        benchmark::DoNotOptimize(outcome.entriesRead);
    }
    state.counters["entries"] = outcome.entriesRead;
    state.counters["hashed"] = outcome.filesHashed;
    state.SetLabel(which == 0 ? "hash, found" : which == 1 ? "name, none" : "hash, none");
}
BENCHMARK(BM_BreakSearchOver5000Files)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
