#include "engine/BufferLoopPlayer.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerTestSupport;

namespace
{
// Energy of channel 0 at one frequency over [from, from + length) (Goertzel).
double powerAt(const juce::AudioBuffer<float>& audio, double hz, int from, int length)
{
    const double coefficient = 2.0 * std::cos(2.0 * juce::MathConstants<double>::pi * hz / testRate);
    double s1 = 0.0, s2 = 0.0;
    for (int i = from; i < from + length; ++i)
    {
        const double s0 = audio.getSample(0, i) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

struct StretchFixture : ::testing::Test
{
    void SetUp() override
    {
        // Four seconds of a 200 Hz tone in four one-second slices. (Grains every 2400 samples read
        // the tone 1200 samples apart: 5 whole periods, so successive grains are in phase.)
        load(player, makeSine(2, 4 * 48000, 200.0));
        player.resetSlicesEvenly(4);
        settings.voice.stretch = 2.0f;
        settings.voice.grainRate = 20.0f;
        settings.voice.timestretch = true;
        settings.apply(player);
    }

    BufferLoopPlayer::PlaybackSnapshot snapshot() const { return player.getPlaybackSnapshot(); }
    static const VirtualCursor& activeCursor(const BufferLoopPlayer::PlaybackSnapshot& s)
    {
        return s.stretcher.cursors[static_cast<size_t>(s.stretcher.activeCursor)];
    }

    BufferLoopPlayer player;
    Settings settings;
};
} // namespace

TEST_F(StretchFixture, GrainsLastTheirLengthAndTheCursorMovesAtTheStretchedSpeed)
{
    EXPECT_EQ(snapshot().stretcher.grainSamples, 2400);
    EXPECT_FLOAT_EQ(snapshot().stretcher.speed, 0.5f);

    player.triggerSlice(1, true);
    EXPECT_TRUE(snapshot().current.head.wrapWholeBuffer);
    EXPECT_TRUE(activeCursor(snapshot()).active);
    const auto out = render(player, 48000, 256);

    const auto s = snapshot();
    EXPECT_NEAR(activeCursor(s).position, 48000 + 24000, 1.0); // half a slice in one second
    EXPECT_EQ(s.current.head.crossfadeOverride, 2400);
    EXPECT_EQ(s.current.crossfadeSamples, 2400);
    // Pitch unchanged: the tone stays at 200 Hz rather than dropping an octave.
    const double atPitch = powerAt(out, 200.0, 4800, 43200);
    EXPECT_GT(atPitch, 20.0 * powerAt(out, 100.0, 4800, 43200));
    EXPECT_GT(atPitch, 20.0 * powerAt(out, 300.0, 4800, 43200));
}

TEST_F(StretchFixture, ALoopingSliceLoopsEveryTwoSecondsAtHalfSpeed)
{
    player.triggerSlice(0, true);
    int loopedAt = -1;
    int cursorBefore = -1;
    for (int block = 0; block < 3 * 48000 / 64 && loopedAt < 0; ++block)
    {
        render(player, 64, 64);
        const int active = snapshot().stretcher.activeCursor;
        if (cursorBefore >= 0 && active != cursorBefore)
            loopedAt = (block + 1) * 64;
        cursorBefore = active;
    }
    EXPECT_NEAR(loopedAt, 2 * 48000, 64);
    EXPECT_LT(activeCursor(snapshot()).position, 200.0);
}

TEST_F(StretchFixture, SwitchingOffBringsTheHeadBackIntoItsSlice)
{
    // Grains read on at the normal rate from the cursor, so near the end of slice 1 (at 96000) a
    // grain plays past it.
    player.triggerSlice(1, true);
    double before = 0.0;
    for (int rendered = 0; rendered < 120000 && before < 96500.0; rendered += 64)
    {
        render(player, 64, 64);
        before = snapshot().current.head.position;
    }
    ASSERT_GE(before, 96500.0);

    settings.voice.timestretch = false;
    settings.apply(player);
    const auto s = snapshot();
    EXPECT_FALSE(s.current.head.wrapWholeBuffer);
    EXPECT_FLOAT_EQ(s.current.head.sliceStart, 0.25f);
    EXPECT_FLOAT_EQ(s.current.head.sliceEnd, 0.5f);
    EXPECT_EQ(s.current.head.position, 2 * 48000 - 1);
    EXPECT_EQ(s.current.head.state, HeadState::fadingIn);
    EXPECT_FALSE(s.stretcher.cursors[0].active || s.stretcher.cursors[1].active);
    ASSERT_GT(s.voice.numFading, 0); // the grain fades out instead of jumping
    EXPECT_NEAR(s.fading[static_cast<size_t>(s.voice.numFading - 1)].head.position, before, 1e-9);
}

TEST_F(StretchFixture, GrainChangesDoNotClick)
{
    player.triggerSlice(1, true);
    render(player, 4800, 256);
    const auto out = render(player, 48000, 256);
    // Two grains of the tone crossfade over 2400 samples: their own steps plus the gain change.
    const float toneStep = 0.5f * 2.0f * juce::MathConstants<float>::pi * 200.0f / 48000.0f;
    EXPECT_LT(largestStep(out, 0), 2.0f * toneStep + 2.0f * 0.5f * 1.5708f / 2400.0f);
}

TEST_F(StretchFixture, SequencerDoesNotStartSlicesWhileStretching)
{
    player.setSequencerEnabled(true, true);
    render(player, 48000, 512);
    const auto s = snapshot();
    EXPECT_FALSE(s.voice.playing);
    EXPECT_GT(s.sequencer.currentStep, 0);
}
