#include "engine/BufferLoopPlayer.h"
#include "engine/PlayerTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerTestSupport;

TEST(BufferLoopPlayerSettings, ReverseChangeCrossfadesIntoTheOtherDirection)
{
    struct Case
    {
        const char* name;
        int mode;
        bool playing;
        double expectedPosition; // slice 2 spans [12000, 18000); the head was at 13000
        bool expectsFadingCopy;
    };
    const Case cases[] = {
        {"looping goes on backwards from the same sample", 0, true, 13000.0, true},
        {"one-shot slice restarts from its other end", 1, true, 17999.0, true},
        {"one-shot sample restarts from the buffer end", 2, true, 47999.0, true},
        {"nothing playing: only the flag", 0, false, 13000.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferLoopPlayer player;
        load(player, makeSine(2, 48000, 200.0));
        player.setPlaybackMode(c.mode);
        player.triggerSlice(2, true);
        const juce::ScopedLock sl(player.getLock());
        player.currentHead.position = 13000.0;
        player.currentHead.state = 1;
        player.isPlaying = c.playing;

        player.setReverse(true);
        EXPECT_TRUE(player.reverse);
        EXPECT_EQ(player.currentHead.reverse, c.playing);
        EXPECT_DOUBLE_EQ(player.currentHead.position, c.expectedPosition);
        EXPECT_EQ(player.fadingHeads.size(), c.expectsFadingCopy ? 1u : 0u);
        if (c.expectsFadingCopy)
        {
            EXPECT_FALSE(player.fadingHeads[0].reverse);
            EXPECT_EQ(player.currentHead.state, 0);
        }
    }
}

TEST(BufferLoopPlayerSettings, PlaybackModeChangeMovesTheHeadIntoTheNewBounds)
{
    struct Case
    {
        int from, to;
        double position;
        float expectedStart, expectedEnd;
        double expectedPosition;
    };
    const Case cases[] = {
        {0, 2, 13000.0, 0.0f, 1.0f, 13000.0},    // whole buffer, position kept
        {2, 1, 30000.0, 0.25f, 0.375f, 17999.0}, // back into slice 2, clamped
        {2, 0, 5000.0, 0.25f, 0.375f, 12000.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        BufferLoopPlayer player;
        load(player, makeSine(2, 48000, 200.0));
        player.setPlaybackMode(c.from);
        player.triggerSlice(2, true);
        const juce::ScopedLock sl(player.getLock());
        player.currentHead.position = c.position;
        player.currentHead.state = 1;

        player.setPlaybackMode(c.to);
        EXPECT_EQ(player.playbackMode, c.to);
        EXPECT_FLOAT_EQ(player.currentHead.sliceStart, c.expectedStart);
        EXPECT_FLOAT_EQ(player.currentHead.sliceEnd, c.expectedEnd);
        EXPECT_DOUBLE_EQ(player.currentHead.position, c.expectedPosition);
        EXPECT_EQ(player.currentHead.state, 0);
        EXPECT_EQ(player.fadingHeads.size(), 1u);
    }
}

TEST(BufferLoopPlayerSettings, ValuesAreClampedAndModesMapped)
{
    BufferLoopPlayer player;
    player.prepare(48000.0, 512);
    player.setRate(10.0f);
    player.setSourceBpm(5.0f);
    player.setTargetBpm(1000.0f);
    player.setCrossfadeSeconds(9.0f);
    player.setGrainRate(0.5f);
    player.setStretch(0.5f);
    player.setPlaybackMode(7);

    const juce::ScopedLock sl(player.getLock());
    EXPECT_FLOAT_EQ(player.rate, 4.0f);
    EXPECT_FLOAT_EQ(player.sourceBpm, 20.0f);
    EXPECT_FLOAT_EQ(player.targetBpm, 300.0f);
    EXPECT_EQ(player.crossfadeSamples, 5 * 48000);
    EXPECT_FLOAT_EQ(player.grainMs, 1000.0f);
    EXPECT_EQ(player.grainSamples, 48000);
    EXPECT_FLOAT_EQ(player.stretchSpeed, 1.0f);
    EXPECT_EQ(player.playbackMode, 0);

    const int expected[] = {1, 2, 0, 3, 0, 0};
    const int choices[] = {0, 1, 2, 3, 4, -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(BufferLoopPlayer::playbackModeFromChoiceIndex(choices[i]), expected[i]);
}

TEST(BufferLoopPlayerSettings, ReleasingResourcesSilencesButKeepsSettings)
{
    BufferLoopPlayer player;
    load(player, makeSine(2, 48000, 200.0));
    player.setRate(2.0f);
    player.triggerSlice(1, true);
    player.triggerSlice(2, true);
    player.skipNextSequencerStep = true;

    player.releaseResources();
    const juce::ScopedLock sl(player.getLock());
    EXPECT_FALSE(player.isPlaying);
    EXPECT_EQ(player.envelopeState, 0);
    EXPECT_TRUE(player.fadingHeads.empty());
    EXPECT_EQ(player.currentSlice, -1);
    EXPECT_FALSE(player.skipNextSequencerStep);
    EXPECT_FLOAT_EQ(player.rate, 2.0f);
    EXPECT_EQ(player.buffer->getNumSamples(), 48000);
}
