#include "engine/BufferLoopPlayer.h"
#include "engine/PlayerTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerTestSupport;

namespace
{
// One second of a steady 220 Hz tone, 48 kHz in and out, eight slices of 6000 samples.
class PlayerFixture : public ::testing::Test
{
protected:
    void SetUp() override { load(player, makeSine(2, 48000, 220.0)); }

    BufferLoopPlayer::PlayHead head()
    {
        const juce::ScopedLock sl(player.getLock());
        return player.currentHead;
    }

    template <typename F> auto locked(F&& f)
    {
        const juce::ScopedLock sl(player.getLock());
        return f(player);
    }

    BufferLoopPlayer player;
};
} // namespace

TEST_F(PlayerFixture, WaveformClickOnPlayingSliceFadesOutWhileForcedTriggerRestarts)
{
    player.setCrossfadeSeconds(0.01f); // 480 samples
    player.triggerSlice(2, true);
    render(player, 1000, 100);

    player.triggerSlice(2, true);
    EXPECT_TRUE(
        locked([](auto& p) { return p.isPlaying && p.currentSlice == 2 && p.fadingHeads.size() == 1; }));
    EXPECT_EQ(head().position, 12000.0);

    player.triggerSlice(2, false);
    EXPECT_TRUE(locked([](auto& p) { return p.envelopeState == 3 && p.currentSlice == -1; }));
    render(player, 479, 479);
    EXPECT_TRUE(locked([](auto& p) { return p.isPlaying; }));
    render(player, 1, 1);
    EXPECT_FALSE(locked([](auto& p) { return p.isPlaying; }));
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
    for (const auto& c : cases)
    {
        player.setCrossfadeSeconds(c.crossfadeSeconds);
        player.setSlicePositions(c.slices);
        player.triggerSlice(0, true);
        EXPECT_EQ(player.getEffectiveCrossfadeSamples(head()), c.expected) << c.crossfadeSeconds;
    }
}

TEST_F(PlayerFixture, ReversedHeadStartsAtLastSampleOfItsSlice)
{
    player.setReverse(true);
    player.triggerSlice(3, true);
    EXPECT_EQ(head().position, 4 * 6000 - 1);
    EXPECT_TRUE(head().reverse);
}

TEST_F(PlayerFixture, LoopingSliceWrapsWithACrossfadeAtItsStart)
{
    player.setCrossfadeSeconds(0.005f);
    player.triggerSlice(1, true);
    render(player, 6000, 256);
    const auto h = head();
    EXPECT_EQ(h.state, 0);
    EXPECT_NEAR(h.position, 6000.0, 1.0);
    EXPECT_TRUE(
        locked([](auto& p) { return p.fadingHeads.size() == 1 && p.fadingHeads[0].position >= 12000.0; }));
}

TEST_F(PlayerFixture, PingPongBouncesAtTheSliceEnd)
{
    player.setPlaybackMode(3);
    player.triggerSlice(0, true);
    render(player, 6001, 512);
    const auto h = head();
    EXPECT_TRUE(h.reverse);
    EXPECT_NEAR(h.position, 5998.0, 1.0);
    EXPECT_TRUE(locked([](auto& p) { return p.fadingHeads.size() == 1 && p.fadingHeads[0].bounced; }));
}

TEST_F(PlayerFixture, OneShotSliceKeepsTheVoiceOpenOnlyWhileTheSequencerRuns)
{
    for (const bool sequencerOn : {false, true})
    {
        SCOPED_TRACE(sequencerOn ? "sequencer on" : "sequencer off");
        player.setPlaybackMode(1);
        {
            const juce::ScopedLock sl(player.getLock());
            player.sequencerEnabled = sequencerOn;
            player.hostSyncActive = true; // no internal steps in this test
        }
        player.triggerSlice(0, true);
        render(player, 6100, 128);
        EXPECT_EQ(locked([](auto& p) { return p.currentSlice; }), -1);
        EXPECT_EQ(head().state, 2);
        EXPECT_EQ(locked([](auto& p) { return p.envelopeState == 3 || !p.isPlaying; }), !sequencerOn);
        {
            const juce::ScopedLock sl(player.getLock());
            player.resetPlaybackStateUnlocked();
            player.sequencerEnabled = false;
        }
    }
}

TEST_F(PlayerFixture, OneShotSampleRunsToTheBufferEndAndStops)
{
    player.setPlaybackMode(2);
    player.triggerSlice(6, true);
    render(player, 6000 + 5999, 512);
    EXPECT_TRUE(locked([](auto& p) { return p.isPlaying; }));
    render(player, 2, 2);
    EXPECT_FALSE(locked([](auto& p) { return p.isPlaying; }));
    EXPECT_EQ(head().position, 47999.0);
}

TEST_F(PlayerFixture, PositionInfoCountsFromTheSliceStartOrEnd)
{
    for (const bool reversed : {false, true})
    {
        player.setReverse(reversed);
        player.triggerSlice(1, true);
        {
            const juce::ScopedLock sl(player.getLock());
            player.currentHead.position = 6000 + 1500; // a quarter into slice 1
        }
        const auto info = player.getCurrentSlicePositionInfo();
        EXPECT_TRUE(info.valid);
        EXPECT_EQ(info.sliceIndex, 1);
        EXPECT_NEAR(info.fraction, reversed ? 0.75f : 0.25f, 1e-6f);
    }
    const juce::ScopedLock sl(player.getLock());
    player.resetPlaybackStateUnlocked();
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
        player.setTimestretchEnabled(true);
        player.setTimestretchBraindance(100.0f);
        player.triggerSlice(0, true);
        EXPECT_FLOAT_EQ(player.currentHead.pan, 1.0f);
        const auto out = render(player, 1400, 512);
        EXPECT_EQ(out.getMagnitude(0, 0, 1400), 0.0f);
        EXPECT_GT(out.getSample(1, 1399), 0.49f);
    }
}

TEST_F(PlayerFixture, RetriggerFasterThanTheCrossfadeDoesNotClick)
{
    // A head pushed while it fades in keeps its gain, so the sum of gains moves smoothly.
    player.setCrossfadeSeconds(0.05f);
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
    EXPECT_LE(locked([](auto& p) { return static_cast<int>(p.fadingHeads.size()); }), 3);
}

TEST_F(PlayerFixture, FadingHeadsStayWithinTheCap)
{
    player.setCrossfadeSeconds(5.0f);
    player.setSlicePositions({0.0f, 1.0f});
    player.triggerSlice(0, true);
    render(player, 48000, 512); // fade in completely
    for (int i = 0; i < 200; ++i)
    {
        {
            const juce::ScopedLock sl(player.getLock());
            player.currentHead.state = 1; // every hand-over starts a full-length fade
        }
        player.triggerSlice(0, true);
        render(player, 16, 16);
    }
    EXPECT_EQ(locked([](auto& p) { return static_cast<int>(p.fadingHeads.size()); }),
              BufferLoopPlayer::maxFadingHeads);
}
