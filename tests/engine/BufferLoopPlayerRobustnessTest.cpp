#include "engine/BufferLoopPlayer.h"
#include "engine/PlayerTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace PlayerTestSupport;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Plays a few triggers in every mode and checks the output stays finite.
void exercise(BufferLoopPlayer& player, int outputChannels)
{
    juce::AudioBuffer<float> out(outputChannels, 512);
    for (int mode = 0; mode < 4; ++mode)
    {
        player.setPlaybackMode(mode);
        for (int index : {-5, 0, 3, 1000})
        {
            player.triggerSlice(index, true);
            player.triggerSlice(index, false);
            out.clear();
            player.processBlock(out);
            player.processBlock(out, 100, 50);
            player.processBlock(out, -10, 5000); // out-of-range ranges are clipped to the buffer
            ASSERT_TRUE(allFinite(out)) << "mode " << mode << " index " << index;
        }
    }
    (void)player.getCurrentSlicePositionInfo();
}
} // namespace

TEST(BufferLoopPlayerBadInput, NeverCrashesNorProducesNonFiniteOutput)
{
    struct Case
    {
        const char* name;
        std::function<void(BufferLoopPlayer&)> setUp;
        int outputChannels = 2;
    };
    const Case cases[] = {
        {"empty buffer", [](auto& p) { load(p, makeBuffer(2, 0, [](int, int) { return 0.0f; })); }},
        {"no channels", [](auto& p) { load(p, std::make_shared<juce::AudioBuffer<float>>(0, 1000)); }},
        {"null buffer", [](auto& p) { load(p, nullptr); }},
        {"zero source rate",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0));
             const juce::ScopedLock sl(p.getLock());
             p.sourceSampleRate = 0.0;
         }},
        {"negative and non-finite source rates",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0), -44100.0);
             const juce::ScopedLock sl(p.getLock());
             p.sourceSampleRate = notANumber;
         }},
        {"infinite source rate",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0));
             const juce::ScopedLock sl(p.getLock());
             p.sourceSampleRate = infinity;
         }},
        {"zero device rate",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0));
             p.prepare(0.0, 512);
         }},
        {"negative device rate",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0));
             p.prepare(-48000.0, 512);
         }},
        {"non-finite speed settings",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0));
             const juce::ScopedLock sl(p.getLock());
             p.rate = std::numeric_limits<float>::quiet_NaN();
             p.targetBpm = std::numeric_limits<float>::infinity();
             p.stretchSpeed = std::numeric_limits<float>::quiet_NaN();
         }},
        {"zero and negative tempo",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0));
             const juce::ScopedLock sl(p.getLock());
             p.targetBpm = 0.0f;
             p.sourceBpm = -10.0f;
         }},
        {"non-finite slice entries",
         [](auto& p)
         {
             load(p, makeSine(2, 48000, 100.0));
             p.setSlicePositions({std::numeric_limits<float>::quiet_NaN(), 0.5f,
                                  std::numeric_limits<float>::infinity(), 0.25f});
         }},
        {"non-finite samples in the audio",
         [](auto& p)
         {
             load(p, makeBuffer(2, 4800,
                                [](int, int i)
                                {
                                    return i % 7 == 0 ? std::numeric_limits<float>::infinity()
                                                      : (i % 5 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                    : 0.1f);
                                }));
         }},
        {"single sample buffer", [](auto& p) { load(p, makeConstant(1, 1, 0.3f)); }},
        {"six channels out, four in", [](auto& p) { load(p, makeSine(4, 4800, 100.0)); }, 6},
        {"mono output", [](auto& p) { load(p, makeSine(2, 4800, 100.0)); }, 1},
        {"corrupt head position",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0));
             p.triggerSlice(1, true);
             const juce::ScopedLock sl(p.getLock());
             p.currentHead.position = notANumber;
             p.currentHead.sliceStart = 2.0f;
             p.currentHead.sliceEnd = -1.0f;
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferLoopPlayer player;
        c.setUp(player);
        exercise(player, c.outputChannels);
        player.setReverse(true);
        exercise(player, c.outputChannels);
    }
}

TEST(BufferLoopPlayerBadInput, EmptyBufferRendersSilence)
{
    BufferLoopPlayer player;
    load(player, makeBuffer(2, 0, [](int, int) { return 0.0f; }));
    player.triggerSlice(0, true);
    EXPECT_FALSE(player.isPlaying);
    const auto out = render(player, 1024, 256);
    EXPECT_EQ(out.getMagnitude(0, 1024), 0.0f);
}

TEST(BufferLoopPlayerRealTime, RenderingAndTriggeringNeverAllocate)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is unavailable under sanitizers";

    BufferLoopPlayer player;
    load(player, makeSine(2, 96000, 220.0), 44100.0);
    player.setCrossfadeSeconds(0.05f);
    player.setSequencerNumSteps(16);
    juce::AudioBuffer<float> out(2, 256);

    size_t allocations = 0;
    int block = 0;
    auto run = [&](int blocks, const std::function<void(int)>& perBlock)
    {
        for (int b = 0; b < blocks; ++b, ++block)
        {
            out.clear();
            AllocationCounter::ScopedArm arm;
            perBlock(block);
            player.processBlock(out, 0, 100);
            player.processBlock(out, 100, 156);
            allocations += AllocationCounter::count();
        }
    };

    // Manual retriggers in every mode and direction.
    for (int mode = 0; mode < 4; ++mode)
        run(300,
            [&](int b)
            {
                player.setPlaybackMode(mode);
                player.setReverse((b / 7) % 2 == 1);
                player.triggerSlice(b % 11, b % 3 != 0);
            });

    // Sequencer with random orders, jumps and the external-clock entry point.
    player.setSequencerEnabled(true, true);
    player.setStepDuration(0.25);
    run(600,
        [&](int b)
        {
            const juce::ScopedLock sl(player.getLock());
            if (b % 50 == 0)
            {
                player.setWithReplacement(b % 100 == 0);
                player.randomizeSequenceOrder();
            }
            if (b % 13 == 0)
                player.pendingStepOffset = 3;
            if (b % 17 == 0)
                player.resetSlicesEvenly(4 + b % 60);
            player.externalClockActive = (b / 100) % 2 == 1;
            if (player.externalClockActive)
                player.triggerSequencerStepAtIndex(b);
        });

    // Time-stretch grains, stutter and tape stop.
    run(600,
        [&](int b)
        {
            player.setTimestretchEnabled((b / 150) % 2 == 0);
            player.setGrainRate(20.0f);
            player.setStretch(2.0f);
            player.setTimestretchBraindance(50.0f);
            player.setStutterTimes(64);
            player.setStutterRate(32.0f);
            player.setStutterBraindance(80.0f);
            player.setStutterRequested((b / 40) % 2 == 1);
            player.setTapeStopTimes(10.0f, 10.0f);
            player.setTapeStopEngaged((b / 60) % 2 == 1);
        });
    player.setSequencerEnabled(false, true);

    // Renders across swaps (the swaps themselves run on the message thread, outside the count).
    for (int swap = 0; swap < 20; ++swap)
    {
        player.triggerSlice(swap % 8, true);
        player.smoothSwapToNewBuffer(makeSine(2, 48000 + swap * 100, 110.0 + swap), {{}, 48000.0}, swap % 8,
                                     0.5f);
        run(30, [&](int b) { player.triggerSlice(b % 8, true); });
        player.releaseRetiredBuffers();
    }

    EXPECT_EQ(allocations, 0u) << "heap allocations while rendering over " << block << " blocks";
}
