#include "engine/BufferLoopPlayer.h"
#include "support/AllocationCounter.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace PlayerTestSupport;

// The audio thread renders with the settings of every block while another thread does what the
// window does: snapshots, slice reads and edits, clicks, even re-slicing, swaps, restores and
// render installs. The audio thread must neither allocate nor free, nor ever render a bad sample.
TEST(PlayerThreads, WindowOperationsWhileRenderingLeaveTheAudioThreadAllocationFree)
{
    BufferLoopPlayer player;
    const auto first = makeSine(2, 96000, 220.0);
    load(player, first, 44100.0);
    player.setTargetBpm(174.0f);
    Settings settings;
    settings.voice.crossfadeSeconds = 0.02f;
    settings.sequencer.stepDuration = 0.5;
    settings.sequencer.numSteps = 16;
    settings.sequencer.randomizeOrder = true;
    settings.apply(player);
    player.setSequencerEnabled(true, true);

    std::atomic<bool> audioDone{false};
    std::atomic<int> operations{0};
    std::atomic<size_t> allocations{0}, frees{0};
    std::atomic<bool> allFiniteOutput{true};
    constexpr int blocks = 4000;

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> out(2, 64);
            for (int b = 0; b < blocks || operations < 300; ++b)
            {
                settings.voice.evenSlices = b % 500 == 250 ? 4 + (b / 500) % 12 : 0;
                settings.voice.reverse = (b / 300) % 2 == 1;
                settings.voice.timestretch = (b / 700) % 3 == 2;
                settings.effects.stutterRequested = (b / 200) % 4 == 3;
                out.clear();
                {
                    AllocationCounter::ScopedArm arm;
                    settings.apply(player);
                    player.processBlock(out);
                    (void)player.consumeStepFired();
                    allocations += AllocationCounter::count();
                    frees += AllocationCounter::freeCount();
                }
                if (!allFinite(out))
                    allFiniteOutput = false;
                if (b % 8 == 0)
                    std::this_thread::yield();
            }
            audioDone = true;
        });

    std::vector<float> edited;
    while (!audioDone)
    {
        const auto snapshot = player.getPlaybackSnapshot();
        EXPECT_LE(snapshot.numFading, BufferLoopPlayer::maxFadingHeads);
        (void)player.getCurrentSlicePositionInfo();
        edited = player.getSlicePositions();
        if (edited.size() > 2)
            edited[1] = 0.02f + 0.01f * static_cast<float>(operations % 7);
        player.setSlicePositions(edited);
        player.triggerSlice(operations % 9, operations % 2 == 0);
        if (operations % 5 == 0)
            player.resetSlicesEvenly(3 + operations % 20);
        if (operations % 7 == 0)
        {
            const auto info = player.getCurrentSlicePositionInfo();
            player.smoothSwapToNewBuffer(makeSine(2, 48000 + operations, 330.0), {{}, 48000.0},
                                         info.sliceIndex, info.fraction);
        }
        if (operations % 11 == 0)
            player.restoreOriginalBuffer();
        if (operations % 13 == 0)
            player.installRenderedBuffer(makeSine(2, 60000, 110.0));
        player.releaseRetiredBuffers();
        ++operations;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    audio.join();
    player.releaseRetiredBuffers();

    EXPECT_TRUE(allFiniteOutput.load());
    EXPECT_GE(operations.load(), 300);
    if (AllocationCounter::available())
    {
        EXPECT_EQ(allocations.load(), 0u);
        EXPECT_EQ(frees.load(), 0u);
    }
}
