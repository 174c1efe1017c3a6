/*
 * Feeds the player and its voice broken input and checks that the output stays finite, then counts
 * heap allocations while rendering. The bad-input cases each prepare a player in their own way and
 * share one routine that triggers and renders in every playback mode, forwards and then reversed.
 * The corrupt-head test skips the player and drives a voice run by run. The allocation test arms a
 * counter around the work of each audio block and leaves buffer swaps and releases outside it.
 */
#include "engine/BufferLoopPlayer.h"
#include "engine/Voice.h"
#include "support/AllocationCounter.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace PlayerTestSupport;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Plays a few triggers in every mode and checks the output stays finite.
void exercise(BufferLoopPlayer& player, int outputChannels, Settings& settings)
{
    juce::AudioBuffer<float> out(outputChannels, 512);
    // The cast relies on the four playback modes having the values 0 to 3; a new mode needs a
    // higher limit here and in the allocation test.
    for (int mode = 0; mode < 4; ++mode)
    {
        settings.voice.mode = static_cast<PlaybackMode>(mode);
        settings.apply(player);
        // One index below the range, two ordinary ones and one far above it.
        for (int index : {-5, 0, 3, 1000})
        {
            // The forced trigger starts the slice, and the unforced one on a slice that is already
            // playing fades it out, so heads that fade in and out both get rendered.
            player.triggerSlice(index, true);
            player.triggerSlice(index, false);
            out.clear();
            player.processBlock(out);
            player.processBlock(out, 100, 50);
            player.processBlock(out, -10, 5000); // out-of-range ranges are clipped to the buffer
            // A failed ASSERT leaves only this helper. The calling test goes on with its next run,
            // and its trace names the case.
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
        {"zero source rate", [](auto& p) { load(p, makeSine(2, 4800, 100.0), 0.0); }},
        {"negative and non-finite source rates",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0), -44100.0);
             // The swap is a second way in for a source rate. NaN compares false with everything,
             // so a plain test for rate <= 0 lets it through although it stops -44100.
             p.smoothSwapToNewBuffer(makeSine(2, 4800, 100.0), {{}, notANumber}, 0, 0.0f);
         }},
        {"infinite source rate",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0), infinity);
             // Infinity passes a test for a positive rate, so it needs a check for finiteness as
             // well.
             p.smoothSwapToNewBuffer(makeSine(2, 4800, 100.0), {{}, infinity}, 0, 0.0f);
         }},
        {"zero device rate",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0));
             // The bad device rate arrives when audio is already loaded.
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
             Settings bad;
             bad.voice.rate = std::numeric_limits<float>::quiet_NaN();
             bad.voice.stretch = std::numeric_limits<float>::quiet_NaN();
             bad.voice.grainRate = std::numeric_limits<float>::infinity();
             bad.voice.crossfadeSeconds = std::numeric_limits<float>::quiet_NaN();
             bad.voice.sourceBpm = std::numeric_limits<float>::infinity();
             bad.sequencer.stepDuration = notANumber;
             bad.sequencer.swing = infinity;
             bad.effects.stutter.rate = std::numeric_limits<float>::quiet_NaN();
             bad.effects.tapeStop.onMs = std::numeric_limits<float>::infinity();
             bad.apply(p);
             // The target tempo is handed over by its own setter, separately from the settings.
             p.setTargetBpm(std::numeric_limits<float>::infinity());
         }},
        {"zero and negative tempo",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0));
             Settings bad;
             bad.voice.sourceBpm = -10.0f;
             bad.apply(p);
             // A beat lasts 60 / BPM seconds, so a tempo of 0 has no finite beat length.
             p.setTargetBpm(0.0f);
         }},
        {"non-finite slice entries",
         [](auto& p)
         {
             load(p, makeSine(2, 48000, 100.0));
             // The finite entries are out of order too: 0.25 comes after 0.5.
             p.setSlicePositions({std::numeric_limits<float>::quiet_NaN(), 0.5f,
                                  std::numeric_limits<float>::infinity(), 0.25f});
         }},
        {"non-finite samples in the audio",
         [](auto& p)
         {
             load(p, makeBuffer(2, 4800,
                                [](int, int i)
                                {
                                    // Seven is tested first: samples 0, 7 and 35 are infinite, 5
                                    // and 10 are NaN, and sample 1 is 0.1. The bad values sit in
                                    // the audio itself, so checking the settings alone cannot keep
                                    // them out of the output.
                                    return i % 7 == 0 ? std::numeric_limits<float>::infinity()
                                                      : (i % 5 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                                    : 0.1f);
                                }));
         }},
        {"single sample buffer", [](auto& p) { load(p, makeConstant(1, 1, 0.3f)); }},
        {"six channels out, four in", [](auto& p) { load(p, makeSine(4, 4800, 100.0)); }, 6},
        {"mono output", [](auto& p) { load(p, makeSine(2, 4800, 100.0)); }, 1},
        {"slice list of one non-finite boundary and a swap with a broken one",
         [](auto& p)
         {
             load(p, makeSine(2, 4800, 100.0));
             // Playback starts before the map is broken, so a live head has to cope with its slice
             // boundaries changing under it.
             p.triggerSlice(1, true);
             const auto nan = std::numeric_limits<float>::quiet_NaN();
             p.setSlicePositions({nan, std::numeric_limits<float>::infinity()});
             // The new map is outside 0 to 1, descending and partly NaN, and the last argument is
             // NaN as well.
             p.smoothSwapToNewBuffer(makeSine(2, 4800, 100.0), {{2.0f, -1.0f, nan}, 48000.0}, 1, nan);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferLoopPlayer player;
        c.setUp(player);
        Settings settings;
        exercise(player, c.outputChannels, settings);
        // The second pass reuses the player as the first one left it, so the change of direction
        // also meets leftover heads and fades.
        settings.voice.reverse = true;
        exercise(player, c.outputChannels, settings);
    }
}

TEST(BufferLoopPlayerBadInput, EmptyBufferRendersSilence)
{
    BufferLoopPlayer player;
    load(player, makeBuffer(2, 0, [](int, int) { return 0.0f; }));
    player.triggerSlice(0, true);
    // The trigger has to be refused outright; a voice playing on zero samples would have no valid
    // position to read.
    EXPECT_FALSE(player.getPlaybackSnapshot().voice.playing);
    const auto out = render(player, 1024, 256);
    EXPECT_EQ(out.getMagnitude(0, 1024), 0.0f);
}

TEST(VoiceHeads, CorruptHeadStateReadsSilenceAndRecovers)
{
    BufferBank bank;
    ReleaseList released;
    bank.replaceMain(makeSine(2, 4800, 100.0), released);
    Voice voice;
    voice.prepare(testRate);
    // No trigger is used here, so the voice has to be set playing by hand.
    voice.setPlaying(true);

    for (const auto mode : {PlaybackMode::oneShotSlice, PlaybackMode::oneShotSample, PlaybackMode::looping,
                            PlaybackMode::pingPong})
    {
        // A reference to the voice's own head: the writes below corrupt it in place, once for each
        // mode, behind the checks a trigger would make.
        auto& head = voice.current();
        head.position = notANumber;
        head.sliceStart = 2.0f;
        head.sliceEnd = -1.0f;
        head.state = HeadState::playing;
        PlayHead fading = head;
        // The copy fails in another way than the current head, with infinity in place of NaN, so
        // both kinds are mixed in one run.
        fading.position = infinity;
        voice.pushFading(fading, bank);

        Voice::EdgeRules rules;
        rules.mode = mode;
        Voice::GainRun gains;
        // Unit gains leave the mixed samples as they are, so nothing hides a bad value.
        gains.fill(1.0f);
        juce::AudioBuffer<float> out(2, 64);
        out.clear();
        // The step is missing from the loop header because a run may come back shorter than asked.
        // The loop ends only if every run mixes at least one sample, even from a corrupt head.
        for (int start = 0; start < 64;)
        {
            const int mixed = voice.mixRun(64 - start, 1.0, rules, bank, 2);
            voice.writeRun(out.getArrayOfWritePointers(), 2, start, mixed, gains);
            // Comes after the run is written: it deals with a head that has reached the edge of
            // its slice, before the next run reads from it.
            voice.finishEdge(rules, bank);
            start += mixed;
        }
        EXPECT_TRUE(allFinite(out)) << static_cast<int>(mode);
        // Finite output is not enough. The position itself must be repaired, or the head would
        // stay silent for good.
        EXPECT_TRUE(std::isfinite(voice.current().position));
        EXPECT_EQ(out.getSample(0, 0), 0.0f); // the corrupt position reads silence once
    }
}

TEST(BufferLoopPlayerRealTime, RenderingAndTriggeringNeverAllocate)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is unavailable under sanitizers";

    BufferLoopPlayer player;
    // The audio's 44100 Hz rate differs from the device rate, so rendering includes rate
    // conversion.
    load(player, makeSine(2, 96000, 220.0), 44100.0);
    player.setSlicePositions({0.0f, 0.1f, 0.3f, 0.5f, 0.9f}); // a map the audio thread must not free
    Settings settings;
    settings.voice.crossfadeSeconds = 0.05f;
    settings.sequencer.numSteps = 16;
    settings.apply(player);
    juce::AudioBuffer<float> out(2, 256);

    size_t allocations = 0;
    int block = 0;
    // The block counter runs on from one call to the next, so the patterns below see 0 to 1199 in
    // the first four runs, then 1200 to 1799 and 1800 to 2399. Turning a lambda into a
    // std::function may allocate, but that happens at the call, before the counter is armed.
    auto run = [&](int blocks, const std::function<void(int)>& perBlock)
    {
        for (int b = 0; b < blocks; ++b, ++block)
        {
            out.clear();
            AllocationCounter::ScopedArm arm;
            perBlock(block);
            // Applied after the callback, so a setting changed there is heard in this block, while
            // a trigger made there still meets the settings of the block before.
            settings.apply(player);
            // The block is rendered in two uneven parts, 100 + 156 = 256, as a host does when it
            // splits a block at an event.
            player.processBlock(out, 0, 100);
            player.processBlock(out, 100, 156);
            (void)player.getPlaybackSnapshot();
            // Read while the counter is still armed, at the end of its scope.
            allocations += AllocationCounter::count();
        }
    };

    // Manual retriggers in every mode and direction.
    for (int mode = 0; mode < 4; ++mode)
        run(300,
            [&](int b)
            {
                settings.voice.mode = static_cast<PlaybackMode>(mode);
                // The direction flips every 7 blocks, and every third trigger is unforced. These
                // periods and the 11 slice indices share no factor, so the combinations keep
                // changing.
                settings.voice.reverse = (b / 7) % 2 == 1;
                player.triggerSlice(b % 11, b % 3 != 0);
            });

    // Sequencer with random orders, jumps, even re-slicing and the external-clock entry point.
    player.setSequencerEnabled(true, true);
    settings.sequencer.stepDuration = 0.25;
    run(600,
        [&](int b)
        {
            if (b % 50 == 0)
            {
                // True at multiples of 100 and false at the fifties between them, so both kinds of
                // random order are used.
                settings.sequencer.withReplacement = b % 100 == 0;
                settings.sequencer.randomizeOrder = true;
            }
            if (b % 13 == 0)
                player.setPendingStepOffset(3);
            // Gives 4 to 63 slices, so the map is rebuilt while the sequencer runs. At block 1207
            // it is 4 + 7 = 11.
            if (b % 17 == 0)
                settings.voice.evenSlices = 4 + b % 60;
            // Changes sides every 100 blocks, from the internal clock to steps triggered from
            // outside and back.
            const bool external = (b / 100) % 2 == 1;
            player.setSyncFlags(false, external);
            if (external)
                player.triggerSequencerStepAtIndex(b);
            if (b % 29 == 0)
                player.advanceSequencerStep();
            (void)player.consumeStepFired();
        });

    // Time-stretch grains, stutter and tape stop.
    run(600,
        [&](int b)
        {
            // Stretch, stutter and tape stop switch every 150, 40 and 60 blocks, so they overlap
            // in changing combinations and also start and end inside one another.
            settings.voice.timestretch = (b / 150) % 2 == 0;
            settings.voice.grainRate = 20.0f;
            settings.voice.stretch = 2.0f;
            settings.voice.timestretchBraindance = 50.0f;
            settings.effects.stutter.times = 64;
            settings.effects.stutter.rate = 32.0f;
            settings.effects.stutter.braindance = 80.0f;
            settings.effects.stutterRequested = (b / 40) % 2 == 1;
            settings.effects.tapeStop = {(b / 60) % 2 == 1, 10.0f, 10.0f};
            // Up for single blocks only, six times in this run, the first at block 1843.
            settings.effects.sequencerSwitchedOff = b % 97 == 0;
        });
    // From here on only the manual triggers start slices. The settings keep their values from
    // block 2399: stretch off, stutter requested and tape stop engaged.
    player.setSequencerEnabled(false, true);

    // Renders across swaps (the swaps themselves run on the message thread, outside the count).
    for (int swap = 0; swap < 20; ++swap)
    {
        player.triggerSlice(swap % 8, true);
        // Each swap brings a buffer 100 samples longer than the last and arrives while a slice has
        // just been triggered.
        player.smoothSwapToNewBuffer(makeSine(2, 48000 + swap * 100, 110.0 + swap), {{}, 48000.0}, swap % 8,
                                     0.5f);
        run(30, [&](int b) { player.triggerSlice(b % 8, true); });
        // Buffers replaced by the swap are given back here, after the counted blocks, so that
        // freeing them is not left to the render.
        player.releaseRetiredBuffers();
    }

    // One total covers all 3000 blocks. When it fails, running the sections one at a time shows
    // which of them allocates.
    EXPECT_EQ(allocations, 0u) << "heap allocations while rendering over " << block << " blocks";
}
