#include "engine/BufferLoopPlayer.h"
#include "support/PlayerTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <pthread.h>
#include <thread>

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

void preparedPlayer(BufferLoopPlayer& player, PlayerTestSupport::Settings& settings, bool withSample = true)
{
    player.prepare(rate, 512);
    if (withSample)
        player.installBuffer(breakAudio(8), 44100.0);
    settings.voice.sourceBpm = 120.0f;
    settings.apply(player);
    player.setTargetBpm(128.0f);
}
} // namespace

static void BM_EngineNoSample(benchmark::State& state)
{
    BufferLoopPlayer player;
    PlayerTestSupport::Settings settings;
    preparedPlayer(player, settings, false);
    player.triggerSlice(0, true);
    renderBlocks(state, player);
}
BENCHMARK(BM_EngineNoSample)->Arg(64)->Arg(512);

static void BM_EngineOneLoopingSlice(benchmark::State& state)
{
    BufferLoopPlayer player;
    PlayerTestSupport::Settings settings;
    preparedPlayer(player, settings);
    player.triggerSlice(2, true);
    renderBlocks(state, player);
}
BENCHMARK(BM_EngineOneLoopingSlice)->Arg(64)->Arg(512);

static void BM_EngineRetriggerEveryStep50msCrossfade(benchmark::State& state)
{
    BufferLoopPlayer player;
    PlayerTestSupport::Settings settings;
    settings.voice.crossfadeSeconds = 0.05f;
    settings.sequencer.stepDuration = 0.5; // sixteenths
    settings.sequencer.numSteps = 16;
    settings.sequencer.randomizeOrder = true;
    preparedPlayer(player, settings);
    player.setSequencerEnabled(true, true);
    renderBlocks(state, player);
}
BENCHMARK(BM_EngineRetriggerEveryStep50msCrossfade)->Arg(64)->Arg(512);

static void BM_EngineWorstCase5sCrossfadeRetriggerEvery64(benchmark::State& state)
{
    BufferLoopPlayer player;
    PlayerTestSupport::Settings settings;
    settings.voice.crossfadeSeconds = 5.0f;
    preparedPlayer(player, settings);
    player.resetSlicesEvenly(1);
    const int blockSize = static_cast<int>(state.range(0));
    juce::AudioBuffer<float> out(2, blockSize);
    for (auto _ : state)
    {
        out.clear();
        for (int start = 0; start < blockSize; start += 64)
        {
            player.triggerSlice(0, true);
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
    PlayerTestSupport::Settings settings;
    preparedPlayer(player, settings);
    player.setTargetBpm(300.0f);
    player.resetSlicesEvenly(16);
    settings.sequencer.stepDuration = 0.25; // the shortest step: 1200 samples at 300 BPM
    settings.sequencer.swing = 0.2;
    settings.sequencer.numSteps = 16;
    settings.sequencer.randomizeOrder = true;
    settings.apply(player);
    player.setSequencerEnabled(true, true);
    renderBlocks(state, player);
}
BENCHMARK(BM_EngineSequencer16StepsFastest)->Arg(64)->Arg(512);

static void BM_EngineTimestretch20HzGrains(benchmark::State& state)
{
    BufferLoopPlayer player;
    PlayerTestSupport::Settings settings;
    settings.voice.stretch = 2.0f;
    settings.voice.grainRate = 20.0f;
    settings.voice.timestretchBraindance = 50.0f;
    settings.voice.timestretch = true;
    preparedPlayer(player, settings);
    player.triggerSlice(1, true);
    renderBlocks(state, player);
}
BENCHMARK(BM_EngineTimestretch20HzGrains)->Arg(64)->Arg(512);

static void BM_EngineStutter64RepeatsRate32(benchmark::State& state)
{
    BufferLoopPlayer player;
    PlayerTestSupport::Settings settings;
    auto& stutter = settings.effects.stutter;
    stutter.times = 64;
    stutter.rate = 32.0f;
    stutter.pitchStart = 0.0f;
    stutter.pitchEnd = 12.0f;
    stutter.volumeStartDb = 0.0f;
    stutter.volumeEndDb = -24.0f;
    stutter.braindance = 100.0f;
    preparedPlayer(player, settings);
    player.triggerSlice(3, true);
    // Re-arm every 64 repeats (750 samples apart at 128 BPM) so the stutter runs all the time.
    const int blocksPerStutter = 48000 / static_cast<int>(state.range(0));
    renderBlocks(state, player,
                 [&](int block)
                 {
                     settings.effects.stutterRequested = block % blocksPerStutter != 0;
                     settings.apply(player);
                 });
}
BENCHMARK(BM_EngineStutter64RepeatsRate32)->Arg(64)->Arg(512);

static void BM_EngineTapeStopCycling(benchmark::State& state)
{
    BufferLoopPlayer player;
    PlayerTestSupport::Settings settings;
    settings.effects.tapeStop = {false, 300.0f, 300.0f};
    preparedPlayer(player, settings);
    player.triggerSlice(0, true);
    const int blocksPerHalfCycle = 48000 / static_cast<int>(state.range(0));
    renderBlocks(state, player,
                 [&](int block)
                 {
                     settings.effects.tapeStop.engaged = (block / blocksPerHalfCycle) % 2 == 1;
                     settings.apply(player);
                 });
}
BENCHMARK(BM_EngineTapeStopCycling)->Arg(64)->Arg(512);

// The message thread's side of a swap of a 60 s stereo buffer prepared beforehand: the whole call,
// which bounds the time it holds the player lock. Wall-clock times on a shared machine include
// preemption, so the median and 99th percentile are reported beside the longest call.
static void BM_EngineSwap60sStereoLockHold(benchmark::State& state)
{
    BufferLoopPlayer player;
    PlayerTestSupport::Settings settings;
    preparedPlayer(player, settings);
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

// What the window does from the message thread, run back to back on a second thread while this
// thread renders 64-sample blocks with the per-block settings, as the audio thread does. Argument 0:
// no second thread (the machine's own noise); 1: the refresh's read (the play positions, 30 times a
// second in the window), hammered far more often; 2: those reads plus the user's edits (slice moves, clicks,
// even re-slicing, swaps and restores), also far more often than a user makes them. The rendering
// thread runs at real-time priority when the system allows it ("realtime" counter), as an audio
// thread does, so that its own preemption does not hide the waits.
// Reported in microseconds: the audio thread's short calls (settings and tempo, which take the lock
// and do almost nothing else), whole renders, and the audio thread's waits for the lock itself
// ("wait_*": only acquisitions that found the lock taken, timed inside the lock). The call and
// render times include the virtual machine's own stalls, which argument 0 shows without any
// window; the waits are what the window's operations cost the audio thread.
static void BM_EngineWindowOpsWhileRendering(benchmark::State& state)
{
    BufferLoopPlayer player;
    PlayerTestSupport::Settings settings;
    settings.sequencer.stepDuration = 0.5;
    settings.sequencer.numSteps = 16;
    preparedPlayer(player, settings);
    player.setTargetBpm(174.0f);
    player.setSequencerEnabled(true, true);

    const auto windowWork = state.range(0);
    const BufferLoopPlayer::SharedBuffer swaps[] = {breakAudio(8), breakAudio(4)};
    std::atomic<bool> running{true};
    std::atomic<int> frames{0};
    const auto edit = [&](int frame, std::vector<float>& edited)
    {
        edited = player.getSlicePositions();
        if (edited.size() > 2)
            edited[1] = 0.05f + 0.01f * static_cast<float>(frame % 5);
        player.setSlicePositions(edited);
        player.triggerSlice(frame % 8, false);
        if (frame % 16 == 0)
            player.resetSlicesEvenly(8 + frame % 8);
        if (frame % 32 == 0)
        {
            const auto position = player.getPlaybackSnapshot().position;
            player.smoothSwapToNewBuffer(swaps[(frame / 32) % 2], {}, position.sliceIndex, position.fraction);
        }
        if (frame % 64 == 16)
            player.restoreOriginalBuffer();
        player.releaseRetiredBuffers();
    };
    std::thread window;
    if (windowWork > 0)
        window = std::thread(
            [&]
            {
                std::vector<float> edited;
                for (int frame = 0; running.load(std::memory_order_relaxed); ++frame)
                {
                    benchmark::DoNotOptimize(player.getPlayPositions());
                    if (windowWork > 1)
                        edit(frame, edited);
                    frames.fetch_add(1, std::memory_order_relaxed);
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });

    int policy = 0;
    sched_param previous{};
    pthread_getschedparam(pthread_self(), &policy, &previous);
    sched_param realtime{};
    realtime.sched_priority = 70;
    const bool isRealtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime) == 0;

    struct Waits final : PlayerLock::WaitLog
    {
        std::vector<double> micros;
        void waited(std::chrono::nanoseconds duration) noexcept override
        {
            if (micros.size() < micros.capacity())
                micros.push_back(std::chrono::duration<double, std::micro>(duration).count());
        }
    } waits;
    waits.micros.reserve(1 << 21);
    PlayerLock::logWaitsOfThisThread(&waits);

    juce::AudioBuffer<float> out(2, 64);
    std::vector<double> calls, renders;
    calls.reserve(1 << 21);
    renders.reserve(1 << 21);
    using Clock = std::chrono::steady_clock;
    const auto micros = [](Clock::duration d)
    { return std::chrono::duration<double, std::micro>(d).count(); };
    for (auto _ : state)
    {
        for (int block = 0; block < 1000; ++block)
        {
            const auto t0 = Clock::now();
            player.applyVoiceSettings(settings.voice);
            player.applySequencerAndEffectSettings(settings.sequencer, settings.effects);
            player.setTargetBpm(174.0f);
            const auto t1 = Clock::now();
            out.clear();
            player.processBlock(out);
            const auto t2 = Clock::now();
            if (calls.size() < calls.capacity())
            {
                calls.push_back(micros(t1 - t0));
                renders.push_back(micros(t2 - t1));
            }
            if (block % 500 == 0)
                player.releaseRetiredBuffers();
        }
    }
    PlayerLock::logWaitsOfThisThread(nullptr);
    if (isRealtime)
        pthread_setschedparam(pthread_self(), policy, &previous);
    running = false;
    if (window.joinable())
        window.join();

    const auto report = [&](std::vector<double>& times, const char* name)
    {
        if (times.empty())
            return;
        std::sort(times.begin(), times.end());
        const auto at = [&](double q)
        { return times[std::min(times.size() - 1, static_cast<size_t>(q * times.size()))]; };
        state.counters[std::string(name) + "_p50_us"] = at(0.5);
        state.counters[std::string(name) + "_p999_us"] = at(0.999);
        state.counters[std::string(name) + "_max_us"] = times.back();
        state.counters[std::string(name) + "_over_20us"] =
            static_cast<double>(times.end() - std::upper_bound(times.begin(), times.end(), 20.0));
    };
    report(calls, "calls");
    report(renders, "render");
    report(waits.micros, "wait");
    state.counters["wait_count"] = static_cast<double>(waits.micros.size());
    state.counters["window_frames"] = frames.load();
    state.counters["realtime"] = isRealtime ? 1.0 : 0.0;
}
BENCHMARK(BM_EngineWindowOpsWhileRendering)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
