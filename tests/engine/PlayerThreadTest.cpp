/*
 * Exercises the player from two threads, then checks the positions it publishes for the window.
 * The first test renders on one thread while the main thread edits, swaps and restores, and
 * collects the audio thread's results in atomics that are judged after the join. The second holds
 * the player's lock during a position read. The third runs on one thread and compares the
 * published positions with the locked snapshot after each step of a growing sequence.
 */
#include "engine/BufferLoopPlayer.h"
#include "support/AllocationCounter.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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
            // Runs at least 4000 blocks and goes on until the window thread has done 300
            // operations, so a slow window thread still overlaps with rendering.
            for (int b = 0; b < blocks || operations < 300; ++b)
            {
                // Asks for a new even map on one block in 500: 4 slices at block 250, 5 at block
                // 750, and so on up to 15 before starting over. The other blocks pass 0.
                settings.voice.evenSlices = b % 500 == 250 ? 4 + (b / 500) % 12 : 0;
                // The three switches change at different intervals, so they meet in many
                // combinations. At block 1500, for example, reverse, time-stretch and stutter are
                // all on. Only this thread touches the settings once it is running, so they need
                // no lock.
                settings.voice.reverse = (b / 300) % 2 == 1;
                settings.voice.timestretch = (b / 700) % 3 == 2;
                settings.effects.stutterRequested = (b / 200) % 4 == 3;
                out.clear();
                {
                    // Counting covers only the calls into the player. The output buffer is created
                    // before the loop and the finite check runs after this scope, so neither can
                    // add to the totals.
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
        EXPECT_LE(snapshot.voice.numFading, BufferLoopPlayer::maxFadingHeads);
        (void)player.getCurrentSlicePositionInfo();
        edited = player.getSlicePositions();
        // Entry 1 is an inner boundary only when there are more than two entries; with two it
        // would be the end of the buffer.
        if (edited.size() > 2)
            edited[1] = 0.02f + 0.01f * static_cast<float>(operations % 7);
        player.setSlicePositions(edited);
        // The index runs from 0 to 8 whatever the size of the map, so it can lie past the last
        // slice, for instance after a reset to three slices.
        player.triggerSlice(operations % 9, operations % 2 == 0);
        if (operations % 5 == 0)
            player.resetSlicesEvenly(3 + operations % 20);
        if (operations % 7 == 0)
        {
            // The position is read in one call and used in another. The audio thread may render or
            // re-slice in between, so the swap has to cope with a slice index that is already out
            // of date.
            const auto info = player.getCurrentSlicePositionInfo();
            player.smoothSwapToNewBuffer(makeSine(2, 48000 + operations, 330.0), {{}, 48000.0},
                                         info.sliceIndex, info.fraction);
        }
        if (operations % 11 == 0)
            player.restoreOriginalBuffer();
        if (operations % 13 == 0)
            player.installRenderedBuffer(makeSine(2, 60000, 110.0));
        // Buffers that were swapped out are freed here, on the window's thread, which keeps the
        // freeing off the audio thread. The call after the join picks up whatever was retired
        // last.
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

// The window reads the play positions 30 times a second; the audio thread must never wait on that,
// so the read may not take the player's lock. Here another thread holds the lock (through the random
// draw, which runs under it) until the read returns or two seconds pass.
TEST(PlayerThreads, ThePlayPositionsAreReadWhileAnotherThreadHoldsThePlayer)
{
    BufferLoopPlayer player;
    load(player, makeSine(2, 48000, 220.0));
    player.triggerSlice(2, true);

    std::atomic<bool> holding{false}, readDone{false}, gaveUp{false};
    std::thread holder(
        [&]
        {
            player.drawRandom(
                [&](auto&)
                {
                    holding = true;
                    // The time limit turns a blocked read into a failure instead of a deadlock. A
                    // reader waiting for the lock could not set readDone, so the holder would give
                    // up after two seconds and record it while still holding the lock.
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                    while (!readDone && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::yield();
                    gaveUp = !readDone;
                });
        });
    // Waits until the callback is running, because only then is the lock known to be held during
    // the read.
    while (!holding)
        std::this_thread::yield();
    const auto positions = player.getPlayPositions();
    readDone = true;
    holder.join();

    EXPECT_FALSE(gaveUp) << "the read waited for the lock";
    EXPECT_TRUE(positions.playing);
    EXPECT_EQ(positions.position.sliceIndex, 2);
}

// The published positions must say what the locked snapshot says after every kind of change, or
// the window draws a stale or wrong play line.
TEST(PlayerThreads, ThePlayPositionsFollowEveryChangeOfThePlayer)
{
    BufferLoopPlayer player;
    Settings settings;
    settings.voice.crossfadeSeconds = 0.02f;
    settings.voice.mode = PlaybackMode::oneShotSlice;
    settings.apply(player);
    load(player, makeSine(2, 48000, 220.0));
    juce::AudioBuffer<float> out(2, 48000);
    int rendered = 0;
    // Each call continues where the last one ended in the one-second output buffer, so all steps
    // together must stay within 48000 samples.
    const auto renderSamples = [&](int count)
    {
        renderRange(player, out, rendered, rendered + count, 64);
        rendered += count;
    };

    // The steps build on each other, so their order matters. The retrigger comes while a head is
    // sounding, and 300 samples later its 960-sample fade is still running. The last step renders
    // 40000 - 2942 = 37058 samples, more than the whole 24000-sample buffer holds.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"trigger", [&] { player.triggerSlice(2, true); }},
        {"render", [&] { renderSamples(640); }},
        {"retrigger, a head fades out", [&] { player.triggerSlice(5, true); }},
        {"render into the fade", [&] { renderSamples(300); }},
        // Block settings are published by the block that follows them.
        {"time-stretch on, one sample",
         [&]
         {
             settings.voice.timestretch = true;
             settings.apply(player);
             renderSamples(1);
         }},
        {"render stretched", [&] { renderSamples(2000); }},
        {"slices moved under the head", [&] { player.resetSlicesEvenly(3); }},
        {"swap to another buffer",
         [&] { player.smoothSwapToNewBuffer(makeSine(2, 24000, 330.0), {}, 1, 0.5f); }},
        {"time-stretch off, one sample",
         [&]
         {
             settings.voice.timestretch = false;
             settings.apply(player);
             renderSamples(1);
         }},
        {"render past the one-shot's end", [&] { renderSamples(40000 - rendered); }},
    };
    bool sawFading = false, sawStopped = false;
    for (const auto& [name, step] : steps)
    {
        step();
        const auto positions = player.getPlayPositions();
        const auto snapshot = player.getPlaybackSnapshot();
        SCOPED_TRACE(name);
        EXPECT_EQ(positions.playing, snapshot.voice.playing && snapshot.buffers.length > 0);
        // Once the voice has stopped, only the playing flag is compared, since the published
        // positions may stay at their last values while the snapshot moves on.
        if (!snapshot.voice.playing)
        {
            sawStopped = true;
            continue;
        }
        EXPECT_EQ(positions.bufferLength, snapshot.buffers.length);
        EXPECT_EQ(positions.position.sliceIndex, snapshot.position.sliceIndex);
        EXPECT_EQ(positions.position.fraction, snapshot.position.fraction);
        EXPECT_EQ(positions.current.head.position, snapshot.current.head.position);
        EXPECT_EQ(positions.current.head.state, snapshot.current.head.state);
        EXPECT_EQ(positions.current.fadeProgress, snapshot.current.fadeProgress);
        EXPECT_EQ(positions.numFading, snapshot.voice.numFading);
        // Only one fading head is published, and it has to match entry 0 of the snapshot. Without
        // a fading head there is nothing to compare.
        if (snapshot.voice.numFading > 0)
        {
            sawFading = true;
            EXPECT_EQ(positions.newestFading.head.position, snapshot.fading[0].head.position);
            EXPECT_EQ(positions.newestFading.fadeProgress, snapshot.fading[0].fadeProgress);
        }
        EXPECT_EQ(positions.activeCursor, snapshot.stretcher.activeCursor);
        for (size_t c = 0; c < 2; ++c)
        {
            EXPECT_EQ(positions.cursors[c].position, snapshot.stretcher.cursors[c].position);
            EXPECT_EQ(positions.cursors[c].active, snapshot.stretcher.cursors[c].active);
        }
    }
    EXPECT_TRUE(sawFading) << "no step had a fading head; the table no longer covers it";
    EXPECT_TRUE(sawStopped) << "the one-shot never ended; the table no longer covers a stop";
}
