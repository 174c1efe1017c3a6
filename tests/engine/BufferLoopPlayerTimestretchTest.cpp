#include "engine/BufferLoopPlayer.h"
#include "engine/PlayerTestSupport.h"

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
        player.setStretch(2.0f);
        player.setGrainRate(20.0f);
        player.setTimestretchEnabled(true);
    }

    BufferLoopPlayer player;
};
} // namespace

TEST_F(StretchFixture, GrainsLastTheirLengthAndTheCursorMovesAtTheStretchedSpeed)
{
    EXPECT_EQ(player.grainSamples, 2400);
    EXPECT_FLOAT_EQ(player.stretchSpeed, 0.5f);

    player.triggerSlice(1, true);
    {
        const juce::ScopedLock sl(player.getLock());
        EXPECT_TRUE(player.currentHead.wrapWholeBuffer);
        EXPECT_TRUE(player.virtualCursors[player.activeCursor].active);
    }
    const auto out = render(player, 48000, 256);

    const juce::ScopedLock sl(player.getLock());
    const auto& cursor = player.virtualCursors[player.activeCursor];
    EXPECT_NEAR(cursor.position, 48000 + 24000, 1.0); // half a slice in one second
    EXPECT_EQ(player.currentHead.crossfadeOverride, 2400);
    EXPECT_EQ(player.getEffectiveCrossfadeSamples(player.currentHead), 2400);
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
        const juce::ScopedLock sl(player.getLock());
        if (cursorBefore >= 0 && player.activeCursor != cursorBefore)
            loopedAt = (block + 1) * 64;
        cursorBefore = player.activeCursor;
    }
    EXPECT_NEAR(loopedAt, 2 * 48000, 64);
    const juce::ScopedLock sl(player.getLock());
    EXPECT_LT(player.virtualCursors[player.activeCursor].position, 200.0);
}

TEST_F(StretchFixture, SwitchingOffBringsTheHeadBackIntoItsSlice)
{
    player.triggerSlice(1, true);
    render(player, 10000, 512);
    {
        const juce::ScopedLock sl(player.getLock());
        player.currentHead.position = 150000.0; // a grain far outside slice 1
    }
    player.setTimestretchEnabled(false);

    const juce::ScopedLock sl(player.getLock());
    EXPECT_FALSE(player.currentHead.wrapWholeBuffer);
    EXPECT_FLOAT_EQ(player.currentHead.sliceStart, 0.25f);
    EXPECT_FLOAT_EQ(player.currentHead.sliceEnd, 0.5f);
    EXPECT_EQ(player.currentHead.position, 2 * 48000 - 1);
    EXPECT_FALSE(player.virtualCursors[0].active || player.virtualCursors[1].active);
    EXPECT_FALSE(player.fadingHeads.empty()); // the grain fades out instead of jumping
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
    const juce::ScopedLock sl(player.getLock());
    EXPECT_FALSE(player.isPlaying);
    EXPECT_GT(player.currentStep, 0);
}

TEST(BufferLoopPlayerCursor, EdgesFollowThePlaybackMode)
{
    struct Case
    {
        const char* name;
        int mode;
        bool reverse;
        bool expectHandOver;     // the other cursor takes over
        bool expectOtherReverse; // its direction
        double expectedPosition; // of the cursor that continues (the other one, or the stopped one)
        bool expectActive;
    };
    // Slice 1 of 4 on 4000 samples spans [1000, 2000).
    const Case cases[] = {
        {"looping forward restarts at the start", 0, false, true, false, 1000.0, true},
        {"looping reversed restarts at the end", 0, true, true, true, 1999.0, true},
        {"ping-pong forward turns back", 3, false, true, true, 1999.0, true},
        {"ping-pong reversed turns forward", 3, true, true, false, 1000.0, true},
        {"one-shot slice stops at its end", 1, false, false, false, 1999.0, false},
        {"one-shot slice reversed stops at its start", 1, true, false, false, 1000.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferLoopPlayer player;
        load(player, makeConstant(1, 4000, 0.1f), 4000.0);
        player.resetSlicesEvenly(4);
        player.setPlaybackMode(c.mode);
        const juce::ScopedLock sl(player.getLock());
        auto& cursor = player.virtualCursors[0];
        cursor = {c.reverse ? 1000.5 : 1999.5, 0.25f, 0.5f, true, c.reverse};
        player.activeCursor = 0;

        player.advanceVirtualCursor(0, 1.0, false);
        const auto& other = player.virtualCursors[1];
        EXPECT_EQ(player.activeCursor, c.expectHandOver ? 1 : 0);
        EXPECT_EQ(player.cursorCrossfadeActive, c.expectHandOver);
        const auto& continuing = c.expectHandOver ? other : cursor;
        EXPECT_DOUBLE_EQ(continuing.position, c.expectedPosition);
        EXPECT_EQ(continuing.active, c.expectActive);
        if (c.expectHandOver)
        {
            EXPECT_EQ(other.reverse, c.expectOtherReverse);
        }
    }
}
