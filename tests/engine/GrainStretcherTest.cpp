/*
 * Checks how stretch and grain rate become a cursor speed and a grain length, what the virtual
 * cursor does at a slice edge, and how run() turns cursor movement into new heads on a Voice. The
 * first two tests drive a stretcher alone, and the rest use a scene that joins it to a playing
 * voice and a buffer bank. The stretcher is prepared with a sample rate before lengths or cursors
 * are set. No audio is rendered, so positions and head counts follow from the calls alone.
 */
#include "engine/GrainStretcher.h"
#include "engine/Voice.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(GrainStretcher, SettingsGiveCursorSpeedAndGrainLength)
{
    struct Case
    {
        const char* name;
        float stretch;
        float grainRate;
        float expectedSpeed;
        int expectedGrainSamples; // at 48 kHz
    };
    // The speed is 1 / stretch, held between 0.001 and 1, and the length is 48000 / rate, held
    // between 48 and 48000 samples. For example, 48000 / 20 gives 2400, while 5000 grains a second
    // would give 9.6 samples and is raised to 48. An infinite rate ends at the one-second length,
    // not at the shortest one.
    const Case cases[] = {
        {"stretch 2 at 20 grains a second", 2.0f, 20.0f, 0.5f, 2400},
        {"stretch at or below 1 keeps the speed", 0.5f, 20.0f, 1.0f, 2400},
        {"the speed is at least 0.001", 1.0e6f, 20.0f, 0.001f, 2400},
        {"a rate at or below 1 Hz gives one-second grains", 2.0f, 0.5f, 0.5f, 48000},
        {"grains are at least one millisecond", 2.0f, 5000.0f, 0.5f, 48},
        {"non-finite values fall back", std::numeric_limits<float>::quiet_NaN(),
         std::numeric_limits<float>::infinity(), 1.0f, 48000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GrainStretcher stretcher;
        stretcher.prepare(48000.0);
        stretcher.setStretch(c.stretch);
        stretcher.setGrainRate(c.grainRate);
        EXPECT_FLOAT_EQ(stretcher.speed(), c.expectedSpeed);
        EXPECT_EQ(stretcher.state().grainSamples, c.expectedGrainSamples);
    }
}

TEST(GrainStretcher, CursorEdgesFollowThePlaybackMode)
{
    struct Case
    {
        const char* name;
        PlaybackMode mode;
        bool reverse;
        bool expectHandOver;     // the other cursor takes over
        bool expectOtherReverse; // its direction
        double expectedPosition; // of the cursor that continues (the other one, or the stopped one)
        bool expectActive;
    };
    // Slice 1 of 4 on 4000 samples spans [1000, 2000); the cursor starts at one end of it and moves
    // half a sample per output sample.
    const Case cases[] = {
        {"looping forward restarts at the start", PlaybackMode::looping, false, true, false, 1000.0, true},
        {"looping reversed restarts at the end", PlaybackMode::looping, true, true, true, 1999.0, true},
        {"ping-pong forward turns back", PlaybackMode::pingPong, false, true, true, 1999.0, true},
        {"ping-pong reversed turns forward", PlaybackMode::pingPong, true, true, false, 1000.0, true},
        {"one-shot slice stops at its end", PlaybackMode::oneShotSlice, false, false, false, 1999.0, false},
        {"one-shot slice reversed stops at its start", PlaybackMode::oneShotSlice, true, false, false, 1000.0,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GrainStretcher stretcher;
        stretcher.prepare(4000.0);
        stretcher.startCursor(c.reverse ? 1999.0 : 1000.0, 0.25f, 0.5f, c.reverse, false);

        const int cursor = stretcher.activeCursor();
        // Stops half a sample inside the edge: forward 1000 + 1999 * 0.5 = 1999.5, reversed 1999 -
        // 1997 * 0.5 = 1000.5. Halves are exact in binary, so no rounding error builds up over the
        // loop.
        for (int i = 0; i < (c.reverse ? 1997 : 1999); ++i)
            stretcher.advanceVirtualCursor(cursor, 0.5, false, c.mode, 4000);
        ASSERT_EQ(stretcher.activeCursor(), cursor);
        ASSERT_TRUE(stretcher.cursor(cursor).active);
        ASSERT_DOUBLE_EQ(stretcher.cursor(cursor).position, c.reverse ? 1000.5 : 1999.5);

        // A whole sample now crosses the edge, to 2000.5 forward or 999.5 reversed. The cursor
        // that continues is placed on the slice's first or last sample, so the overshoot is not
        // carried over.
        stretcher.advanceVirtualCursor(cursor, 1.0, false, c.mode, 4000);
        const int other = 1 - cursor;
        EXPECT_EQ(stretcher.activeCursor(), c.expectHandOver ? other : cursor);
        EXPECT_EQ(stretcher.state().crossfading, c.expectHandOver);
        const auto& continuing = stretcher.cursor(c.expectHandOver ? other : cursor);
        EXPECT_DOUBLE_EQ(continuing.position, c.expectedPosition);
        EXPECT_EQ(continuing.active, c.expectActive);
        // A cursor that stopped has no expected direction in the table, so the direction is
        // compared only after a hand-over.
        if (c.expectHandOver)
        {
            EXPECT_EQ(continuing.reverse, c.expectOtherReverse);
        }
    }
}

namespace
{
// A playing voice on a 4000-sample buffer whose current head sits at the start of slice 1 of 4.
struct GrainScene
{
    BufferBank bank;
    Voice voice;
    GrainStretcher stretcher;

    // At 4000 Hz both the 0.01 s crossfade and the 100 Hz grain rate come to 40 samples. The
    // cursor starts on sample 1000, where slice 1 begins, so grain positions can be worked out
    // from there.
    explicit GrainScene(float braindance = 0.0f)
    {
        ReleaseList released;
        bank.replaceMain(PlayerTestSupport::makeConstant(1, 4000, 0.1f), released);
        voice.prepare(4000.0);
        voice.setCrossfadeSeconds(0.01f); // 40 samples
        voice.startStep(1, {0.25f, 0.5f}, false, {}, bank);
        stretcher.prepare(4000.0);
        stretcher.setGrainRate(100.0f); // 40-sample grains
        stretcher.setBraindance(braindance);
        stretcher.setEnabledFlag(true);
        stretcher.startCursor(1000.0, 0.25f, 0.5f, false, false);
    }
};
} // namespace

TEST(GrainStretcher, GrainsStartAtTheCursorEveryCrossfade)
{
    struct Case
    {
        const char* name;
        int samples;
        int crossfade;
        int expectedGrains;
    };
    const Case cases[] = {
        {"none before the first period ends", 39, 40, 0},
        {"one at the end of the first period", 40, 40, 1},
        {"one per period after that", 200, 40, 5},
        {"a shorter crossfade starts grains more often", 200, 20, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GrainScene scene;
        scene.stretcher.run(c.samples, 0.5, c.crossfade, PlaybackMode::looping, scene.voice, scene.bank);

        // Each grain pushes the head before it into the fading list. run() does not advance those
        // fades, so none of them ends and the count equals the grains started: 200 / 40 = 5, or
        // 200 / 20 = 10.
        EXPECT_EQ(scene.voice.fadingCount(), c.expectedGrains);
        const double cursorAt = 1000.0 + 0.5 * c.samples;
        EXPECT_DOUBLE_EQ(scene.stretcher.cursor(scene.stretcher.activeCursor()).position, cursorAt);
        const auto& head = scene.voice.current();
        if (c.expectedGrains == 0)
        {
            EXPECT_FALSE(head.wrapWholeBuffer); // still the triggered head
            continue;
        }
        // The newest grain started where the cursor was at the last period's end, over the whole
        // buffer, fading in over the grain length.
        const int lastGrainAt = c.expectedGrains * c.crossfade;
        EXPECT_DOUBLE_EQ(head.position, 1000.0 + 0.5 * lastGrainAt);
        EXPECT_TRUE(head.wrapWholeBuffer);
        // The fade length comes from the grain rate, not from the period given to run(). With a
        // period of 20 the grains start twice as often but still fade over 40 samples.
        EXPECT_EQ(head.crossfadeOverride, 40);
        EXPECT_EQ(head.state, HeadState::fadingIn);
    }
}

TEST(GrainStretcher, GrainsNeedAPlayingVoiceAndAnActiveCursor)
{
    struct Case
    {
        const char* name;
        bool stopVoice;
        bool stopCursor;
    };
    const Case cases[] = {{"voice stopped", true, false}, {"cursor inactive", false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GrainScene scene;
        if (c.stopVoice)
            scene.voice.silence();
        if (c.stopCursor)
            scene.stretcher.deactivateAll();
        // The same call starts five grains in an untouched scene, so a count of zero shows that
        // the stopped voice or cursor held them back.
        scene.stretcher.run(200, 0.5, 40, PlaybackMode::looping, scene.voice, scene.bank);
        EXPECT_EQ(scene.voice.fadingCount(), 0);
        EXPECT_FALSE(scene.voice.current().wrapWholeBuffer);
    }
}

TEST(GrainStretcher, BraindanceAlternatesTheGrainsFromTheRight)
{
    struct Case
    {
        float percent;
        float expectedFirstPan;
    };
    const Case cases[] = {{0.0f, 0.0f}, {50.0f, 0.5f}, {100.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.percent);
        GrainScene scene(c.percent);
        for (int grain = 0; grain < 4; ++grain)
        {
            // Each call covers exactly one 40-sample period and so starts one grain. The side has
            // to be remembered between calls: 50 percent gives pans of 0.5, -0.5, 0.5, -0.5. A new
            // scene for each case begins on the right again.
            scene.stretcher.run(40, 0.5, 40, PlaybackMode::looping, scene.voice, scene.bank);
            const float expected = grain % 2 == 0 ? c.expectedFirstPan : -c.expectedFirstPan;
            EXPECT_FLOAT_EQ(scene.voice.current().pan, expected) << "grain " << grain;
        }
    }
}
