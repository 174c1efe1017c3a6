#include "engine/BufferLoopPlayer.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerTestSupport;

namespace
{
// Slice 2 of eight on a one-second tone, played with a 10 ms crossfade until its head is at 13000
// and fully faded in.
void playSlice2Until13000(BufferLoopPlayer& player, Settings& settings)
{
    load(player, makeSine(2, 48000, 200.0));
    // 10 ms is 480 samples at 48 kHz, so the 1000 samples rendered below outlast the fade-in.
    // Writing into the caller's settings means a later apply keeps this crossfade, and a mode the
    // caller chose beforehand stays in force.
    settings.voice.crossfadeSeconds = 0.01f;
    settings.apply(player);
    player.triggerSlice(2, true);
    render(player, 1000, 100);
}
} // namespace

TEST(BufferLoopPlayerSettings, ReverseChangeCrossfadesIntoTheOtherDirection)
{
    struct Case
    {
        const char* name;
        PlaybackMode mode;
        bool playing;
        double expectedPosition; // slice 2 spans [12000, 18000); the head was at 13000
        bool expectsFadingCopy;
    };
    const Case cases[] = {
        {"looping goes on backwards from the same sample", PlaybackMode::looping, true, 13000.0, true},
        {"one-shot slice restarts from its other end", PlaybackMode::oneShotSlice, true, 17999.0, true},
        {"one-shot sample restarts from the buffer end", PlaybackMode::oneShotSample, true, 47999.0, true},
        {"nothing playing: only the flag", PlaybackMode::looping, false, 0.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferLoopPlayer player;
        Settings settings;
        settings.voice.mode = c.mode;
        playSlice2Until13000(player, settings);
        if (!c.playing)
            player.resetPlayback();
        ASSERT_EQ(player.getPlaybackSnapshot().current.head.state,
                  c.playing ? HeadState::playing : HeadState::fadingIn);

        settings.voice.reverse = true;
        settings.apply(player);
        const auto s = player.getPlaybackSnapshot();
        EXPECT_TRUE(s.reverse);
        EXPECT_EQ(s.current.head.reverse, c.playing);
        EXPECT_DOUBLE_EQ(s.current.head.position, c.expectedPosition);
        ASSERT_EQ(s.voice.numFading, c.expectsFadingCopy ? 1 : 0);
        if (c.expectsFadingCopy)
        {
            EXPECT_FALSE(s.fading[0].head.reverse);
            EXPECT_DOUBLE_EQ(s.fading[0].head.position, 13000.0);
            EXPECT_EQ(s.current.head.state, HeadState::fadingIn);
        }

        // Without playback the new direction applies to the next trigger.
        if (!c.playing)
        {
            player.triggerSlice(2, true);
            EXPECT_DOUBLE_EQ(currentHead(player).position, 17999.0);
        }
    }
}

TEST(BufferLoopPlayerSettings, PlaybackModeChangeMovesTheHeadIntoTheNewBounds)
{
    struct Case
    {
        PlaybackMode from, to;
        bool reverse;
        int samplesBefore; // rendered after the trigger of slice 2 (from 12000, or 17999 reversed)
        float expectedStart, expectedEnd;
        double expectedPosition;
    };
    const Case cases[] = {
        {PlaybackMode::looping, PlaybackMode::oneShotSample, false, 1000, 0.0f, 1.0f,
         13000.0}, // position kept
        {PlaybackMode::oneShotSample, PlaybackMode::oneShotSlice, false, 18000, 0.25f, 0.375f,
         17999.0}, // clamped
        {PlaybackMode::oneShotSample, PlaybackMode::looping, true, 12999, 0.25f, 0.375f,
         12000.0}, // from 5000
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.from) << " -> " << static_cast<int>(c.to));
        BufferLoopPlayer player;
        Settings settings;
        load(player, makeSine(2, 48000, 200.0));
        settings.voice.crossfadeSeconds = 0.01f;
        settings.voice.mode = c.from;
        settings.voice.reverse = c.reverse;
        settings.apply(player);
        player.triggerSlice(2, true);
        render(player, c.samplesBefore, 100);

        settings.voice.mode = c.to;
        settings.apply(player);
        const auto s = player.getPlaybackSnapshot();
        EXPECT_EQ(s.mode, c.to);
        EXPECT_FLOAT_EQ(s.current.head.sliceStart, c.expectedStart);
        EXPECT_FLOAT_EQ(s.current.head.sliceEnd, c.expectedEnd);
        EXPECT_DOUBLE_EQ(s.current.head.position, c.expectedPosition);
        EXPECT_EQ(s.current.head.state, HeadState::fadingIn);
        EXPECT_EQ(s.voice.numFading, 1);
    }
}

TEST(BufferLoopPlayerSettings, ValuesAreClampedAndModesMapped)
{
    BufferLoopPlayer player;
    player.prepare(48000.0, 512);
    Settings settings;
    settings.voice.rate = 10.0f;
    settings.voice.sourceBpm = 5.0f;
    settings.voice.crossfadeSeconds = 9.0f;
    settings.voice.grainRate = 0.5f;
    settings.voice.stretch = 0.5f;
    settings.sequencer.numSteps = 40;
    settings.sequencer.stepDuration = 100.0;
    settings.sequencer.swing = 2.0;
    settings.effects.stutter.times = 100;
    settings.effects.tapeStop.onMs = 1.0f;
    settings.apply(player);
    player.setTargetBpm(1000.0f);

    const auto s = player.getPlaybackSnapshot();
    EXPECT_FLOAT_EQ(s.rate, 4.0f);
    EXPECT_FLOAT_EQ(s.sourceBpm, 20.0f);
    EXPECT_FLOAT_EQ(s.targetBpm, 300.0f);
    EXPECT_EQ(s.voice.crossfadeSamples, 5 * 48000);
    EXPECT_EQ(s.stretcher.grainSamples, 48000); // a rate of 1 Hz or less gives one-second grains
    EXPECT_FLOAT_EQ(s.stretcher.speed, 1.0f);
    EXPECT_EQ(s.sequencer.numSteps, 32);

    const PlaybackMode expected[] = {PlaybackMode::oneShotSlice, PlaybackMode::oneShotSample,
                                     PlaybackMode::looping,      PlaybackMode::pingPong,
                                     PlaybackMode::looping,      PlaybackMode::looping};
    const int choices[] = {0, 1, 2, 3, 4, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(playbackModeFromChoiceIndex(choices[i]), expected[i]);
}

TEST(BufferLoopPlayerSettings, ClampedSpeedsShowInTheRenderedRate)
{
    // Rate 10 plays at 4, a 5 BPM source counts as 20 against 120: 4 x 6 = 24 samples per sample.
    BufferLoopPlayer player;
    load(player, makeSine(2, 48000 * 10, 200.0));
    Settings settings;
    settings.voice.rate = 10.0f;
    settings.voice.sourceBpm = 5.0f;
    settings.apply(player);
    player.setTargetBpm(120.0f);
    // One slice over the whole buffer starts the head at 0, so its position equals the distance
    // travelled. Without the limits it would move 10 x 24 = 240 samples per output sample and
    // reach 24000, which still fits in the 480000 samples and would show up as a clear mismatch.
    player.resetSlicesEvenly(1);
    player.triggerSlice(0, true);
    render(player, 100, 100);
    EXPECT_NEAR(currentHead(player).position, 2400.0, 1e-6);
}

TEST(BufferLoopPlayerSettings, ReleasingResourcesSilencesButKeepsSettings)
{
    BufferLoopPlayer player;
    load(player, makeSine(2, 48000, 200.0));
    Settings settings;
    settings.voice.rate = 2.0f;
    settings.apply(player);
    player.setSyncFlags(true, false);
    player.setSequencerEnabled(true, true);
    player.triggerSlice(1, true);
    player.triggerSlice(2, true);
    ASSERT_TRUE(player.getPlaybackSnapshot().sequencer.skipsNextStep);

    player.releaseResources();
    const auto s = player.getPlaybackSnapshot();
    EXPECT_FALSE(s.voice.playing);
    EXPECT_EQ(s.voice.envelope, EnvelopeState::silent);
    EXPECT_EQ(s.voice.numFading, 0);
    EXPECT_EQ(s.voice.currentSlice, -1);
    EXPECT_FALSE(s.sequencer.skipsNextStep);
    EXPECT_FLOAT_EQ(s.rate, 2.0f);
    EXPECT_EQ(s.buffers.length, 48000);
    EXPECT_EQ(render(player, 512, 512).getMagnitude(0, 512), 0.0f);
}
