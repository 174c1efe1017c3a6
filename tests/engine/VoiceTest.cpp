/*
 * Drives one voice directly, without a player, and compares its heads and envelope with worked
 * numbers. A step starts a current head and hands the sounding one to a list of fading heads,
 * while a separate envelope opens and closes the whole voice. Mixing goes in runs: mixRun stops at
 * an edge, finishEdge applies the playback mode's rule, and writeRun puts the mixed run out under
 * the envelope gains. Slice bounds are fractions of the buffer and head positions are samples:
 * 0.25 of 48000 is 12000.
 */
#include "engine/Voice.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

// A voice at 48 kHz over one second of a ramp (every sample tells where it was read), with 30 ms
// crossfades.
struct VoiceScene
{
    BufferBank bank;
    Voice voice;

    explicit VoiceScene(int channels = 1)
    {
        ReleaseList released;
        bank.replaceMain(PlayerTestSupport::makeRamp(channels, 48000), released);
        voice.prepare(rate);
        // 0.03 s at 48 kHz is 1440 samples, the default crossfade the expectations below are built
        // on.
        voice.setCrossfadeSeconds(0.03f);
    }
};

// Steps a fading-in envelope until it is open, in runs as the player does.
void openFully(Voice& voice, int crossfade)
{
    // A 1440-sample crossfade need not fit one run, so the buffer is reused until the state
    // changes and the gains are thrown away.
    Voice::GainRun gains{};
    while (voice.envelopeState() == EnvelopeState::fadingIn)
        voice.stepEnvelope(Voice::maxRunLength, crossfade, gains);
}

// Builds a head without startStep, so a test chooses its region and crossfade. An override of -1
// leaves the voice's own crossfade in force.
PlayHead headOver(float start, float end, int crossfadeOverride = -1, int bufferId = 0)
{
    PlayHead h;
    h.sliceStart = start;
    h.sliceEnd = end;
    h.crossfadeOverride = crossfadeOverride;
    h.bufferId = bufferId;
    return h;
}
} // namespace

// The length is the override or the default of 1440, cut to the region and then raised to at least
// 48 samples, one millisecond. A region of 0.015625 is 750 samples and shortens 1440 to 750, but
// the floor wins over a region of 10 samples. With buffer 7 missing from the bank, the override of
// 100 is dropped for the default.
TEST(Voice, EffectiveCrossfadeStaysWithinTheRegionAndAboveOneMillisecond)
{
    struct Case
    {
        const char* name;
        PlayHead head;
        int expected;
    };
    const Case cases[] = {
        {"the default over the whole buffer", headOver(0.0f, 1.0f), 1440},
        {"an override", headOver(0.0f, 1.0f, 100), 100},
        {"an override under a millisecond", headOver(0.0f, 1.0f, 10), 48},
        {"a region shorter than the default", headOver(0.5f, 0.515625f), 750},
        {"a region shorter than a millisecond", headOver(0.5f, 0.5f + 10.0f / 48000.0f), 48},
        {"a buffer that is gone", headOver(0.0f, 1.0f, 100, 7), 1440},
    };
    VoiceScene s;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.voice.effectiveCrossfade(c.head, s.bank), c.expected);
    }
}

// The gain at index i of n steps is sin((i + 1) / n * pi / 2) on the way in and the matching
// cosine on the way out. For n = 100 the first opening gain is already about 0.0157 and the last
// is 1.
TEST(Voice, EnvelopeFadesInAndOutOverTheCrossfade)
{
    struct Case
    {
        const char* name;
        bool release;
        int crossfade;
    };
    const Case cases[] = {
        {"opening", false, 100}, {"closing", true, 100}, {"closing over one sample", true, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VoiceScene s;
        s.voice.startStep(0, {0.0f, 1.0f}, false, {}, s.bank);
        ASSERT_EQ(s.voice.envelopeState(), EnvelopeState::fadingIn);
        Voice::GainRun gains{};
        if (!c.release)
        {
            s.voice.stepEnvelope(c.crossfade, c.crossfade, gains);
            for (int i = 0; i + 1 < c.crossfade; ++i)
                EXPECT_NEAR(gains[static_cast<size_t>(i)],
                            std::sin((i + 1.0) / c.crossfade * juce::MathConstants<double>::halfPi), 1e-6)
                    << i;
            EXPECT_EQ(s.voice.envelopeState(), EnvelopeState::open);
            EXPECT_FLOAT_EQ(gains[static_cast<size_t>(c.crossfade - 1)], 1.0f);
            continue;
        }

        s.voice.stepEnvelope(c.crossfade, c.crossfade, gains);
        s.voice.releaseEnvelope();
        // The run limit leaves out the step that silences the voice, which stepEnvelopeOnce takes
        // on its own. For 100 samples it is 99; for one sample it is 0, and the run below is
        // empty.
        const int run = s.voice.envelopeRunLimit(c.crossfade);
        ASSERT_EQ(run, c.crossfade - 1);
        s.voice.stepEnvelope(run, c.crossfade, gains);
        for (int i = 0; i < run; ++i)
            EXPECT_NEAR(gains[static_cast<size_t>(i)],
                        std::cos((i + 1.0) / c.crossfade * juce::MathConstants<double>::halfPi), 1e-6)
                << i;
        EXPECT_TRUE(s.voice.isPlaying());
        EXPECT_EQ(s.voice.envelopeRunLimit(c.crossfade), 0);
        s.voice.stepEnvelopeOnce(c.crossfade);
        EXPECT_FALSE(s.voice.isPlaying());
        EXPECT_EQ(s.voice.currentSlice(), -1);
        EXPECT_EQ(s.voice.envelopeState(), EnvelopeState::silent);
        EXPECT_FLOAT_EQ(s.voice.state().envelopeGain, 0.0f);
    }
}

// startStep moves the sounding head to the fading list and starts a new one at the slice edge:
// 12000 forwards, 0.5 * 48000 - 1 = 23999 reversed, the end being exclusive. The envelope fades in
// from silence or while closing, but an open one is left alone, as restarting it would dip the
// level during the crossfade.
TEST(Voice, StartingAStepHandsOverAndOpensOnlyAClosingEnvelope)
{
    struct Case
    {
        const char* name;
        bool playing;
        EnvelopeState before;
        bool reverse;
        int expectedFading;
        EnvelopeState expectedEnvelope;
        double expectedPosition;
    };
    const Case cases[] = {
        {"from silence", false, EnvelopeState::silent, false, 0, EnvelopeState::fadingIn, 12000.0},
        {"while open: a crossfade, the envelope stays", true, EnvelopeState::open, false, 1,
         EnvelopeState::open, 12000.0},
        {"while closing: the envelope opens again", true, EnvelopeState::fadingOut, false, 1,
         EnvelopeState::fadingIn, 12000.0},
        {"reversed starts at the slice's last sample", false, EnvelopeState::silent, true, 0,
         EnvelopeState::fadingIn, 23999.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VoiceScene s;
        if (c.playing)
        {
            s.voice.startStep(0, {0.0f, 0.25f}, false, {}, s.bank);
            openFully(s.voice, 1440);
            // Set on the old head to show that the new one inherits it; startStep is given no pan.
            s.voice.current().setPan(0.5f);
            if (c.before == EnvelopeState::fadingOut)
                s.voice.releaseEnvelope();
        }
        s.voice.startStep(1, {0.25f, 0.5f}, c.reverse, {0.5f, 0.25f}, s.bank);

        EXPECT_EQ(s.voice.fadingCount(), c.expectedFading);
        EXPECT_EQ(s.voice.envelopeState(), c.expectedEnvelope);
        const auto& head = s.voice.current();
        EXPECT_DOUBLE_EQ(head.position, c.expectedPosition);
        EXPECT_EQ(head.state, HeadState::fadingIn);
        EXPECT_FLOAT_EQ(head.rateMultiplier, 0.5f);
        EXPECT_FLOAT_EQ(head.gain, 0.25f);
        EXPECT_FLOAT_EQ(head.pan, c.playing ? 0.5f : 0.0f); // the pan carries over
        EXPECT_EQ(s.voice.currentSlice(), 1);
        EXPECT_FLOAT_EQ(s.voice.activeBounds().start, 0.25f);
        EXPECT_TRUE(s.voice.isPlaying());
    }
}

TEST(Voice, AFullFadingListDropsTheMostFadedHead)
{
    VoiceScene s;
    // Each position doubles as a tag, telling later which head was dropped.
    for (int i = 0; i < Voice::maxFadingHeads; ++i)
    {
        auto h = headOver(0.0f, 1.0f);
        h.state = HeadState::playing;
        h.position = i;
        s.voice.pushFading(h, s.bank);
    }
    ASSERT_EQ(s.voice.fadingCount(), Voice::maxFadingHeads);

    // Age one head in the middle; a new push replaces it.
    s.voice.forEachFading(
        [](PlayHead& h)
        {
            if (h.position == 5.0)
                h.fadeCounter = 1000;
        });
    auto fresh = headOver(0.0f, 1.0f);
    fresh.state = HeadState::fadingIn;
    fresh.fadeCounter = 440; // a copy of a head still fading in starts its fade-out part-way
    fresh.position = 99.0;
    s.voice.pushFading(fresh, s.bank);

    ASSERT_EQ(s.voice.fadingCount(), Voice::maxFadingHeads);
    bool sawAged = false;
    for (int i = 0; i < s.voice.fadingCount(); ++i)
        sawAged = sawAged || s.voice.fading(i).position == 5.0;
    EXPECT_FALSE(sawAged);
    const auto& newest = s.voice.fading(Voice::maxFadingHeads - 1);
    EXPECT_DOUBLE_EQ(newest.position, 99.0);
    EXPECT_EQ(newest.state, HeadState::fadingOut);
    // 1440 - 440: the counter is mirrored about the crossfade, so the fade-out starts as far from
    // its end as the fade-in had come from its start.
    EXPECT_EQ(newest.fadeCounter, 1000);

    // A head that is already fading out is not pushed again.
    auto silent = headOver(0.0f, 1.0f);
    silent.state = HeadState::fadingOut;
    silent.position = 7.0;
    s.voice.pushFading(silent, s.bank);
    EXPECT_DOUBLE_EQ(s.voice.fading(Voice::maxFadingHeads - 1).position, 99.0);
}

// An edge takes two calls: mixRun stops short and marks it pending, then finishEdge moves or stops
// the head by the mode. One head is left fading in each mode here except one-shot sample, where
// playback ends with nothing handed over.
TEST(Voice, EdgesOfTheCurrentHeadFollowThePlaybackMode)
{
    struct Case
    {
        const char* name;
        PlaybackMode mode;
        bool reverse;
        bool sequencerEnabled;
        double expectedPosition;
        bool expectedReverse;
        HeadState expectedState;
        bool expectedPlaying;
        EnvelopeState expectedEnvelope;
        // -1 once the slice has played out, even while the voice still counts as playing.
        int expectedSlice;
    };
    // Slice 1 spans [12000, 24000); the head starts 10 samples before its edge.
    const Case cases[] = {
        {"looping restarts at the start", PlaybackMode::looping, false, false, 12000.0, false,
         HeadState::fadingIn, true, EnvelopeState::open, 1},
        {"looping reversed restarts at the end", PlaybackMode::looping, true, false, 23999.0, true,
         HeadState::fadingIn, true, EnvelopeState::open, 1},
        {"ping-pong turns back", PlaybackMode::pingPong, false, false, 23999.0, true, HeadState::fadingIn,
         true, EnvelopeState::open, 1},
        {"one-shot slice fades out at its end", PlaybackMode::oneShotSlice, false, false, 23999.0, false,
         HeadState::fadingOut, true, EnvelopeState::fadingOut, -1},
        {"one-shot slice keeps the voice open for the sequencer", PlaybackMode::oneShotSlice, false, true,
         23999.0, false, HeadState::fadingOut, true, EnvelopeState::open, -1},
        {"one-shot sample stops at the buffer's end", PlaybackMode::oneShotSample, false, false, 47999.0,
         false, HeadState::playing, false, EnvelopeState::fadingOut, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VoiceScene s(2);
        s.voice.startStep(1, {0.25f, 0.5f}, c.reverse, {}, s.bank);
        openFully(s.voice, 1440);
        auto& head = s.voice.current();
        head.state = HeadState::playing;
        const double fromEdge = 10.0;
        // One-shot sample ignores the slice end at 24000 and runs on to 48000, so its head is put
        // near the buffer's end. Reversed, 12000 + 10 - 1 = 12009 leaves the ten samples from
        // 12009 down to 12000.
        if (c.mode == PlaybackMode::oneShotSample)
            head.position = 48000.0 - fromEdge;
        else
            head.position = c.reverse ? 12000.0 + fromEdge - 1.0 : 24000.0 - fromEdge;

        const Voice::EdgeRules rules{c.mode, false, 0.0, false, c.sequencerEnabled};
        const int mixed = s.voice.mixRun(64, 1.0, rules, s.bank, 2);
        EXPECT_EQ(mixed, 10);
        ASSERT_TRUE(s.voice.edgePending());
        s.voice.finishEdge(rules, s.bank);

        EXPECT_DOUBLE_EQ(head.position, c.expectedPosition);
        EXPECT_EQ(head.reverse, c.expectedReverse);
        EXPECT_EQ(head.state, c.expectedState);
        EXPECT_EQ(s.voice.isPlaying(), c.expectedPlaying);
        EXPECT_EQ(s.voice.envelopeState(), c.expectedEnvelope);
        EXPECT_EQ(s.voice.currentSlice(), c.expectedSlice);
        EXPECT_EQ(s.voice.fadingCount(), c.mode == PlaybackMode::oneShotSample ? 0 : 1);
    }
}

// A centred head feeds both sides at unity, while a panned one follows a square-root law: right is
// sqrt((1 + pan) / 2) and left sqrt((1 - pan) / 2), so pan -0.5 gives 0.5 and 0.866.
TEST(Voice, MixedRunsReadTheBufferAtTheHeadsPosition)
{
    struct Case
    {
        const char* name;
        double increment;
        float pan;
        float expectedLeftGain, expectedRightGain;
    };
    const Case cases[] = {
        {"normal speed, centred", 1.0, 0.0f, 1.0f, 1.0f},
        {"half speed, centred", 0.5, 0.0f, 1.0f, 1.0f},
        {"hard right", 1.0, 1.0f, 0.0f, 1.0f},
        {"half left", 1.0, -0.5f, std::sqrt(0.75f), std::sqrt(0.25f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VoiceScene s(1); // a mono buffer feeds both channels
        s.voice.startStep(0, {0.0f, 1.0f}, false, {}, s.bank);
        auto& head = s.voice.current();
        // Put past its fade-in so that the head's own fade does not scale the ramp values.
        head.state = HeadState::playing;
        head.position = 1000.0;
        head.setPan(c.pan);

        const Voice::EdgeRules rules{};
        ASSERT_EQ(s.voice.mixRun(100, c.increment, rules, s.bank, 2), 100);
        Voice::GainRun gains{};
        // A gain of 2, which the envelope does not reach, proves that writeRun applies the gains
        // it is given.
        gains.fill(2.0f);
        juce::AudioBuffer<float> out(2, 100);
        out.clear();
        s.voice.writeRun(out.getArrayOfWritePointers(), 2, 0, 100, gains);
        for (int i = 0; i < 100; i += 33)
        {
            // The ramp holds index / 48000, so half speed at i = 33 reads 1016.5 / 48000, between
            // two samples.
            const float at = static_cast<float>((1000.0 + c.increment * i) / 48000.0);
            EXPECT_NEAR(out.getSample(0, i), 2.0f * at * c.expectedLeftGain, 1e-6f) << i;
            EXPECT_NEAR(out.getSample(1, i), 2.0f * at * c.expectedRightGain, 1e-6f) << i;
        }
        EXPECT_DOUBLE_EQ(head.position, 1000.0 + 100.0 * c.increment);
    }
}

// Slice 1 is [12000, 24000), so position 15000 is 3000 / 12000 = 0.25 in. Reversed it counts from
// the exclusive end, 9000 / 12000 = 0.75. Position 30000 lies past the slice and is clamped to 1.
TEST(Voice, PositionInfoCountsFromTheSliceEdgeThePlayheadLeft)
{
    struct Case
    {
        bool reverse;
        double position;
        float expectedFraction;
    };
    const Case cases[] = {{false, 15000.0, 0.25f}, {true, 15000.0, 0.75f}, {false, 30000.0, 1.0f}};
    auto map = SliceMap::even(4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.position);
        VoiceScene s;
        EXPECT_FALSE(s.voice.positionInfo(*map, 48000).valid); // nothing plays yet
        s.voice.startStep(1, map->bounds(1), c.reverse, {}, s.bank);
        s.voice.current().position = c.position;
        const auto info = s.voice.positionInfo(*map, 48000);
        ASSERT_TRUE(info.valid);
        EXPECT_EQ(info.sliceIndex, 1);
        EXPECT_FLOAT_EQ(info.fraction, c.expectedFraction);
    }
}
