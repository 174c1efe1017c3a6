#include "engine/BufferLoopPlayer.h"
#include "engine/PlayerTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

// Cost of the slice player's rendering as a percentage of real time at 48 kHz ("rt_%" counter:
// 100 means one core is fully busy keeping up), for the scenarios users hit, at 64 and 512 samples.

namespace
{
constexpr double rate = PlayerTestSupport::testRate;

BufferLoopPlayer::SharedBuffer breakAudio(int seconds)
{
    // A stand-in break: decaying noise bursts over a low tone, stereo.
    juce::Random random(1);
    return PlayerTestSupport::makeBuffer(
        2, seconds * static_cast<int>(rate),
        [&](int, int i)
        {
            const int inBeat = i % 12000;
            const float burst = std::exp(-inBeat / 1500.0f) * (random.nextFloat() - 0.5f);
            return 0.3f * burst + 0.2f * std::sin(0.01f * static_cast<float>(i));
        });
}

void reportRealTime(benchmark::State& state, int blockSize)
{
    const double blockSeconds = blockSize / rate;
    state.counters["rt_%"] = benchmark::Counter(
        blockSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void renderBlocks(benchmark::State& state, BufferLoopPlayer& player,
                  const std::function<void(int)>& beforeBlock = {})
{
    const int blockSize = static_cast<int>(state.range(0));
    juce::AudioBuffer<float> out(2, blockSize);
    int block = 0;
    for (auto _ : state)
    {
        out.clear();
        if (beforeBlock)
            beforeBlock(block++);
        player.processBlock(out);
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
    reportRealTime(state, blockSize);
}

void preparedPlayer(BufferLoopPlayer& player, bool withSample = true)
{
    player.prepare(rate, 512);
    if (withSample)
        player.installBuffer(breakAudio(8), 44100.0);
    player.setSourceBpm(120.0f);
    player.setTargetBpm(128.0f);
}
} // namespace

static void BM_EngineNoSample(benchmark::State& state)
{
    BufferLoopPlayer player;
    preparedPlayer(player, false);
    player.triggerSlice(0, true);
    renderBlocks(state, player);
}
BENCHMARK(BM_EngineNoSample)->Arg(64)->Arg(512);

static void BM_EngineOneLoopingSlice(benchmark::State& state)
{
    BufferLoopPlayer player;
    preparedPlayer(player);
    player.triggerSlice(2, true);
    renderBlocks(state, player);
}
BENCHMARK(BM_EngineOneLoopingSlice)->Arg(64)->Arg(512);

static void BM_EngineRetriggerEveryStep50msCrossfade(benchmark::State& state)
{
    BufferLoopPlayer player;
    preparedPlayer(player);
    player.setCrossfadeSeconds(0.05f);
    player.setStepDuration(0.5); // sixteenths
    player.setSequencerNumSteps(16);
    player.randomizeSequenceOrder();
    player.setSequencerEnabled(true, true);
    renderBlocks(state, player);
}
BENCHMARK(BM_EngineRetriggerEveryStep50msCrossfade)->Arg(64)->Arg(512);

static void BM_EngineWorstCase5sCrossfadeRetriggerEvery64(benchmark::State& state)
{
    BufferLoopPlayer player;
    preparedPlayer(player);
    player.setCrossfadeSeconds(5.0f);
    player.resetSlicesEvenly(1);
    const int blockSize = static_cast<int>(state.range(0));
    juce::AudioBuffer<float> out(2, blockSize);
    int trigger = 0;
    for (auto _ : state)
    {
        out.clear();
        for (int start = 0; start < blockSize; start += 64)
        {
            player.triggerSlice(0, true);
            {
                const juce::ScopedLock sl(player.getLock());
                player.currentHead.position = (trigger++ % 700) * 600.0;
            }
            player.processBlock(out, start, std::min(64, blockSize - start));
        }
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
    reportRealTime(state, blockSize);
}
BENCHMARK(BM_EngineWorstCase5sCrossfadeRetriggerEvery64)->Arg(64)->Arg(512);

static void BM_EngineSequencer16StepsFastest(benchmark::State& state)
{
    BufferLoopPlayer player;
    preparedPlayer(player);
    player.setTargetBpm(300.0f);
    player.setStepDuration(0.25); // the shortest step: 1200 samples at 300 BPM
    player.setSwingAmount(0.2);
    player.resetSlicesEvenly(16);
    player.setSequencerNumSteps(16);
    player.randomizeSequenceOrder();
    player.setSequencerEnabled(true, true);
    renderBlocks(state, player);
}
BENCHMARK(BM_EngineSequencer16StepsFastest)->Arg(64)->Arg(512);

static void BM_EngineTimestretch20HzGrains(benchmark::State& state)
{
    BufferLoopPlayer player;
    preparedPlayer(player);
    player.setStretch(2.0f);
    player.setGrainRate(20.0f);
    player.setTimestretchBraindance(50.0f);
    player.setTimestretchEnabled(true);
    player.triggerSlice(1, true);
    renderBlocks(state, player);
}
BENCHMARK(BM_EngineTimestretch20HzGrains)->Arg(64)->Arg(512);

static void BM_EngineStutter64RepeatsRate32(benchmark::State& state)
{
    BufferLoopPlayer player;
    preparedPlayer(player);
    player.setStutterTimes(64);
    player.setStutterRate(32.0f);
    player.setStutterPitches(0.0f, 12.0f);
    player.setStutterVolumes(0.0f, -24.0f);
    player.setStutterBraindance(100.0f);
    player.triggerSlice(3, true);
    // Re-arm every 64 repeats (750 samples apart at 128 BPM) so the stutter runs all the time.
    const int blocksPerStutter = 48000 / static_cast<int>(state.range(0));
    renderBlocks(state, player,
                 [&](int block) { player.setStutterRequested(block % blocksPerStutter != 0); });
}
BENCHMARK(BM_EngineStutter64RepeatsRate32)->Arg(64)->Arg(512);

static void BM_EngineTapeStopCycling(benchmark::State& state)
{
    BufferLoopPlayer player;
    preparedPlayer(player);
    player.setTapeStopTimes(300.0f, 300.0f);
    player.triggerSlice(0, true);
    const int blocksPerHalfCycle = 48000 / static_cast<int>(state.range(0));
    renderBlocks(state, player,
                 [&](int block) { player.setTapeStopEngaged((block / blocksPerHalfCycle) % 2 == 1); });
}
BENCHMARK(BM_EngineTapeStopCycling)->Arg(64)->Arg(512);

// The message thread's side of a swap of a 60 s stereo buffer prepared beforehand: the whole call,
// which bounds the time it holds the player lock. Wall-clock times on a shared machine include
// preemption, so the median and 99th percentile are reported beside the longest call.
static void BM_EngineSwap60sStereoLockHold(benchmark::State& state)
{
    BufferLoopPlayer player;
    preparedPlayer(player);
    const BufferLoopPlayer::SharedBuffer buffers[] = {breakAudio(60), breakAudio(60)};
    const BufferLoopPlayer::SliceInfo slices{{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, 48000.0};
    juce::AudioBuffer<float> out(2, 512);
    player.triggerSlice(1, true);
    std::vector<double> times;
    times.reserve(1 << 20);
    int swap = 0;
    for (auto _ : state)
    {
        const auto info = player.getCurrentSlicePositionInfo();
        const auto start = std::chrono::steady_clock::now();
        player.smoothSwapToNewBuffer(buffers[swap++ % 2], slices, info.sliceIndex, info.fraction);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (times.size() < times.capacity())
            times.push_back(seconds * 1.0e6);

        for (int b = 0; b < 8; ++b) // let the fade finish, as the audio thread would
        {
            out.clear();
            player.processBlock(out);
        }
        player.releaseRetiredBuffers();
    }
    if (!times.empty())
    {
        std::sort(times.begin(), times.end());
        state.counters["median_us"] = times[times.size() / 2];
        state.counters["p99_us"] = times[times.size() * 99 / 100];
        state.counters["max_us"] = times.back();
        state.counters["over_50us"] =
            static_cast<double>(std::count_if(times.begin(), times.end(), [](double t) { return t > 50.0; }));
    }
}
BENCHMARK(BM_EngineSwap60sStereoLockHold)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
