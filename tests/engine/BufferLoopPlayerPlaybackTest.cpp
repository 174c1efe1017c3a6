#include "engine/BufferLoopPlayer.h"
#include "engine/Voice.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerTestSupport;

namespace
{
// One second of a steady 220 Hz tone, 48 kHz in and out, eight slices of 6000 samples.
class PlayerFixture : public ::testing::Test
{
protected:
    void SetUp() override { load(player, makeSine(2, 48000, 220.0)); }

    BufferLoopPlayer::PlayHead head() const { return currentHead(player); }
    BufferLoopPlayer::PlaybackSnapshot snapshot() const { return player.getPlaybackSnapshot(); }

    void setCrossfade(float seconds)
    {
        settings.voice.crossfadeSeconds = seconds;
        settings.apply(player);
    }

    void setMode(PlaybackMode mode)
    {
        settings.voice.mode = mode;
        settings.apply(player);
    }

    BufferLoopPlayer player;
    Settings settings;
};
} // namespace

TEST_F(PlayerFixture, WaveformClickOnPlayingSliceFadesOutWhileForcedTriggerRestarts)
{
    setCrossfade(0.01f); // 480 samples
    player.triggerSlice(2, true);
    render(player, 1000, 100);

    player.triggerSlice(2, true);
    auto s = snapshot();
    EXPECT_TRUE(s.voice.playing);
    EXPECT_EQ(s.voice.currentSlice, 2);
    EXPECT_EQ(s.voice.numFading, 1);
    EXPECT_EQ(s.current.head.position, 12000.0);

    player.triggerSlice(2, false);
    s = snapshot();
    EXPECT_EQ(s.voice.envelope, EnvelopeState::fadingOut);
    EXPECT_EQ(s.voice.currentSlice, -1);
    render(player, 479, 479);
    EXPECT_TRUE(snapshot().voice.playing);
    render(player, 1, 1);
    EXPECT_FALSE(snapshot().voice.playing);
}

TEST_F(PlayerFixture, CrossfadeIsBoundedBySliceLengthAndOneMillisecond)
{
    struct Case
    {
        float crossfadeSeconds;
        std::vector<float> slices;
        int expected;
    };
    const Case cases[] = {
        {0.05f, {0.0f, 0.125f, 1.0f}, 2400}, // ordinary
        {1.0f, {0.0f, 0.0625f, 1.0f}, 3000}, // longer than its 3000-sample slice
        {0.0f, {0.0f, 0.5f, 1.0f}, 48},      // never below 1 ms
        {0.0005f, {0.0f, 0.5f, 1.0f}, 48},
    };
    setMode(PlaybackMode::oneShotSample); // no loop restarts the fade at the slice end
    for (const auto& c : cases)
    {
        setCrossfade(c.crossfadeSeconds);
        player.setSlicePositions(c.slices);
        player.triggerSlice(0, true);
        EXPECT_EQ(snapshot().current.crossfadeSamples, c.expected) << c.crossfadeSeconds;

        // The head fades in over exactly that length.
        render(player, c.expected - 1, 64);
        EXPECT_EQ(head().state, HeadState::fadingIn);
        render(player, 1, 1);
        EXPECT_EQ(head().state, HeadState::playing);
    }
}

TEST_F(PlayerFixture, ReversedHeadStartsAtLastSampleOfItsSlice)
{
    settings.voice.reverse = true;
    settings.apply(player);
    player.triggerSlice(3, true);
    EXPECT_EQ(head().position, 4 * 6000 - 1);
    EXPECT_TRUE(head().reverse);
}

TEST_F(PlayerFixture, LoopingSliceWrapsWithACrossfadeAtItsStart)
{
    setCrossfade(0.005f);
    player.triggerSlice(1, true);
    render(player, 6000, 256);
    const auto s = snapshot();
    EXPECT_EQ(s.current.head.state, HeadState::fadingIn);
    EXPECT_NEAR(s.current.head.position, 6000.0, 1.0);
    ASSERT_EQ(s.voice.numFading, 1);
    EXPECT_GE(s.fading[0].head.position, 12000.0);
}

TEST_F(PlayerFixture, PingPongBouncesAtTheSliceEnd)
{
    setMode(PlaybackMode::pingPong);
    player.triggerSlice(0, true);
    render(player, 6001, 512);
    const auto s = snapshot();
    EXPECT_TRUE(s.current.head.reverse);
    EXPECT_NEAR(s.current.head.position, 5998.0, 1.0);
    ASSERT_EQ(s.voice.numFading, 1);
    EXPECT_TRUE(s.fading[0].head.bounced);
}

TEST_F(PlayerFixture, OneShotSliceKeepsTheVoiceOpenOnlyWhileTheSequencerRuns)
{
    for (const bool sequencerOn : {false, true})
    {
        SCOPED_TRACE(sequencerOn ? "sequencer on" : "sequencer off");
        setMode(PlaybackMode::oneShotSlice);
        player.setSyncFlags(true, false); // host sync: no internal steps in this test
        player.setSequencerEnabled(sequencerOn, true);
        player.triggerSlice(0, true);
        render(player, 6100, 128);
        const auto s = snapshot();
        EXPECT_EQ(s.voice.currentSlice, -1);
        EXPECT_EQ(s.current.head.state, HeadState::fadingOut);
        EXPECT_EQ(s.voice.envelope == EnvelopeState::fadingOut || !s.voice.playing, !sequencerOn);
        player.setSequencerEnabled(false, true);
        player.resetPlayback();
    }
}

TEST_F(PlayerFixture, OneShotSampleRunsToTheBufferEndAndStops)
{
    setMode(PlaybackMode::oneShotSample);
    player.triggerSlice(6, true);
    render(player, 6000 + 5999, 512);
    EXPECT_TRUE(snapshot().voice.playing);
    render(player, 2, 2);
    EXPECT_FALSE(snapshot().voice.playing);
    EXPECT_EQ(head().position, 47999.0);
}

TEST_F(PlayerFixture, PositionInfoCountsFromTheSliceStartOrEnd)
{
    setCrossfade(0.001f);
    for (const bool reversed : {false, true})
    {
        settings.voice.reverse = reversed;
        settings.apply(player);
        player.triggerSlice(1, true);
        render(player, 1500, 100); // a quarter into slice 1, from its start or its end
        const auto info = player.getCurrentSlicePositionInfo();
        EXPECT_TRUE(info.valid);
        EXPECT_EQ(info.sliceIndex, 1);
        EXPECT_NEAR(info.fraction, 0.25f, 1e-3f);
        EXPECT_NEAR(head().position, reversed ? 6000 + 4499 : 6000 + 1500, 1e-9);
    }

    // Forward at 7500 and reversed at 7500 report complementary fractions.
    settings.voice.reverse = false;
    settings.apply(player);
    player.triggerSlice(1, true);
    render(player, 1500, 100);
    const float forward = player.getCurrentSlicePositionInfo().fraction;
    settings.voice.reverse = true;
    settings.apply(player); // looping: goes on backwards from the same sample
    EXPECT_NEAR(head().position, 7500.0, 1e-9);
    EXPECT_NEAR(player.getCurrentSlicePositionInfo().fraction, 1.0f - forward, 1e-6f);
    EXPECT_NEAR(forward, 0.25f, 1e-6f);

    player.resetPlayback();
    EXPECT_FALSE(player.getCurrentSlicePositionInfo().valid);
}

TEST(BufferLoopPlayerPan, MonoPlaysOnBothChannelsAndPanMovesIt)
{
    {
        BufferLoopPlayer player;
        load(player, makeConstant(1, 48000, 0.5f));
        player.triggerSlice(0, true);
        const auto out = render(player, 4000, 512);
        EXPECT_NEAR(out.getSample(0, 3999), 0.5f, 1e-5f);
        EXPECT_NEAR(out.getSample(1, 3999), 0.5f, 1e-5f);
    }
    {
        // Full braindance: the first grain after a trigger sits hard right (the first value of a side
        // flag is to the right) until the next grain, one crossfade (1440 samples) later.
        BufferLoopPlayer player;
        load(player, makeConstant(1, 48000, 0.5f));
        Settings settings;
        settings.voice.timestretch = true;
        settings.voice.timestretchBraindance = 100.0f;
        settings.apply(player);
        player.triggerSlice(0, true);
        EXPECT_FLOAT_EQ(currentHead(player).pan, 1.0f);
        const auto out = render(player, 1400, 512);
        EXPECT_EQ(out.getMagnitude(0, 0, 1400), 0.0f);
        EXPECT_GT(out.getSample(1, 1399), 0.49f);
    }
}

TEST_F(PlayerFixture, RetriggerFasterThanTheCrossfadeDoesNotClick)
{
    // A head pushed while it fades in keeps its gain, so the sum of gains moves smoothly.
    setCrossfade(0.05f);
    player.setSlicePositions({0.0f, 1.0f});
    player.triggerSlice(0, true);
    render(player, 4800, 480);

    juce::AudioBuffer<float> out(2, 48000);
    out.clear();
    for (int start = 0; start < 48000; start += 480)
    {
        player.triggerSlice(0, true);
        player.processBlock(out, start, 480);
    }
    // The tone itself moves at most 0.5 * 2 pi 220 / 48000 = 0.0144 per sample.
    EXPECT_LT(largestStep(out, 0), 0.03f);
    EXPECT_LE(snapshot().voice.numFading, 3);
}

TEST(VoiceHeads, FadingHeadsStayWithinTheCapAndTheMostFadedGoesFirst)
{
    BufferBank bank;
    ReleaseList released;
    bank.replaceMain(makeSine(1, 48000, 220.0), released);
    Voice voice;
    voice.prepare(testRate);
    voice.setCrossfadeSeconds(0.5f); // 24000 samples

    // Hand-overs of playing heads, each older one a little further into its fade.
    PlayHead head;
    head.sliceStart = 0.0f;
    head.sliceEnd = 1.0f;
    head.state = HeadState::playing;
    for (int i = 0; i < 200; ++i)
    {
        head.position = i;
        voice.pushFading(head, bank);
        Voice::EdgeRules rules;
        voice.mixRun(16, 1.0, rules, bank, 2);
    }
    ASSERT_EQ(voice.fadingCount(), BufferLoopPlayer::maxFadingHeads);
    // The survivors are the latest hand-overs, in order.
    for (int i = 0; i < voice.fadingCount(); ++i)
        EXPECT_DOUBLE_EQ(voice.fading(i).position - 16.0 * (voice.fadingCount() - i), 200 - 32 + i)
            << "head " << i;

    // A silent head has nothing left to fade.
    head.state = HeadState::fadingOut;
    voice.pushFading(head, bank);
    EXPECT_EQ(voice.fadingCount(), BufferLoopPlayer::maxFadingHeads);
}

// A one-shot slice ends with its own tail fading out: the next slice's hit, right past its end,
// never sounds, in either direction, whether the sequencer keeps the voice open or not.
TEST(BufferLoopPlayerOneShot, TheTailFadesInsideTheSliceAndNeverSoundsTheNextOne)
{
    // Slice 1 of 8 (6000 samples each) is silent; its neighbours hold a loud hit at their edges.
    const auto audio = makeBuffer(2, 48000, [](int, int i) { return i < 6000 || i >= 12000 ? 0.9f : 0.0f; });
    for (const bool reverse : {false, true})
        for (const bool sequencerOn : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (reverse ? "reversed" : "forward") << ", sequencer "
                                            << (sequencerOn ? "on" : "off"));
            BufferLoopPlayer player;
            load(player, audio);
            Settings settings;
            settings.voice.mode = PlaybackMode::oneShotSlice;
            settings.voice.crossfadeSeconds = 0.05f;
            settings.voice.reverse = reverse;
            settings.apply(player);
            player.setSyncFlags(true, false);
            player.setSequencerEnabled(sequencerOn, true);
            player.triggerSlice(1, true);
            const auto out = render(player, 6000 + 4800, 64);
            EXPECT_EQ(out.getMagnitude(0, out.getNumSamples()), 0.0f);
        }
}
