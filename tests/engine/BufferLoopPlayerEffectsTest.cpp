#include "engine/BufferLoopPlayer.h"
#include "engine/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PlayerTestSupport;

namespace
{
struct EffectsFixture : ::testing::Test
{
    void SetUp() override
    {
        load(player, makeSine(2, 48000, 200.0));
        player.resetSlicesEvenly(2); // half-second slices
        player.setTargetBpm(120.0f);
        player.triggerSlice(0, true);
        render(player, 2400, 256);
    }

    template <typename F> auto locked(F&& f)
    {
        const juce::ScopedLock sl(player.getLock());
        return f(player);
    }

    BufferLoopPlayer player;
};

constexpr float toneStep = 0.5f * 2.0f * juce::MathConstants<float>::pi * 200.0f / 48000.0f;
} // namespace

TEST_F(EffectsFixture, StutterRepeatsRampLevelAndPitch)
{
    player.setStutterTimes(4);
    player.setStutterRate(4.0f); // 6000 samples apart at 120 BPM
    player.setStutterVolumes(0.0f, -12.0f);
    player.setStutterPitches(0.0f, 12.0f);
    player.setStutterRequested(true);
    const double savedPosition = locked([](auto& p) { return p.currentHead.position; });

    struct Repeat
    {
        float levelDb;
        float rateMultiplier;
    };
    const Repeat repeats[] = {{0.0f, 1.0f},
                              {-4.0f, std::pow(2.0f, 1.0f / 3.0f)},
                              {-8.0f, std::pow(2.0f, 2.0f / 3.0f)},
                              {-12.0f, 2.0f}};

    render(player, 1, 1); // the first repeat starts on the first sample
    for (int r = 0; r < 4; ++r)
    {
        SCOPED_TRACE(r);
        locked(
            [&](auto& p)
            {
                EXPECT_EQ(p.stutterRepeatCount, r + 1);
                EXPECT_NEAR(p.stutterVolume.getTargetValue(), std::pow(10.0f, repeats[r].levelDb / 20.0f),
                            1e-5f);
                EXPECT_NEAR(p.currentHead.rateMultiplier, repeats[r].rateMultiplier, 1e-5f);
                EXPECT_NEAR(p.currentHead.position, savedPosition, 6000.0 * 2.0);
                EXPECT_EQ(p.currentHead.crossfadeOverride, p.stutterCrossfadeSamples);
                return 0;
            });
        render(player, 6000, 500);
    }

    locked(
        [](auto& p)
        {
            EXPECT_TRUE(p.stutterFinished);
            EXPECT_FALSE(p.stutterActive);
            EXPECT_FLOAT_EQ(p.currentHead.rateMultiplier, 1.0f);
            EXPECT_FLOAT_EQ(p.stutterVolume.getTargetValue(), 1.0f);
            return 0;
        });
}

TEST_F(EffectsFixture, StutterIntervalFollowsTheTempo)
{
    struct Case
    {
        float targetBpm;
        float rate;
        double expectedInterval;
    };
    const Case cases[] = {
        {120.0f, 4.0f, 6000.0}, {60.0f, 4.0f, 12000.0}, {0.0f, 4.0f, 6000.0}, {120.0f, 32.0f, 750.0}};
    for (const auto& c : cases)
    {
        locked(
            [&](auto& p)
            {
                p.targetBpm = c.targetBpm;
                p.stutterRate = c.rate;
                p.stutterRequested = true;
                return 0;
            });
        render(player, 1, 1);
        EXPECT_DOUBLE_EQ(locked([](auto& p) { return p.stutterIntervalSamples; }), c.expectedInterval);
        player.setStutterRequested(false);
        render(player, 1, 1);
    }
}

TEST_F(EffectsFixture, SingleRepeatUsesTheStartValues)
{
    player.setStutterTimes(1);
    player.setStutterVolumes(-6.0f, -20.0f);
    player.setStutterPitches(5.0f, -12.0f);
    player.setStutterRequested(true);
    render(player, 1, 1);
    locked(
        [](auto& p)
        {
            EXPECT_NEAR(p.stutterVolume.getTargetValue(), std::pow(10.0f, -6.0f / 20.0f), 1e-5f);
            EXPECT_NEAR(p.currentHead.rateMultiplier, std::pow(2.0f, 5.0f / 12.0f), 1e-5f);
            return 0;
        });
}

TEST_F(EffectsFixture, HeldRequestDoesNotRestartUntilReleased)
{
    player.setStutterTimes(2);
    player.setStutterRequested(true);
    render(player, 30000, 512);
    EXPECT_TRUE(locked([](auto& p) { return p.stutterFinished && !p.stutterActive; }));

    render(player, 30000, 512);
    EXPECT_TRUE(locked([](auto& p) { return p.stutterFinished && !p.stutterActive; }));

    player.setStutterRequested(false);
    render(player, 512, 512);
    EXPECT_FALSE(locked([](auto& p) { return p.stutterFinished; }));
    player.setStutterRequested(true);
    render(player, 512, 512);
    EXPECT_TRUE(locked([](auto& p) { return p.stutterActive && p.stutterRepeatCount == 1; }));
}

TEST_F(EffectsFixture, EndingAStutterLeavesFadesTheirLength)
{
    // 3 ms repeats under a 50 ms default: a fading repeat must not jump back to full gain.
    player.setCrossfadeSeconds(0.05f);
    player.setStutterXfadeMs(3.0f);
    player.setStutterTimes(64);
    player.setStutterRate(32.0f);
    player.setStutterRequested(true);

    juce::AudioBuffer<float> out(2, 4000);
    out.clear();
    player.processBlock(out, 0, 850); // 100 samples after the second repeat
    locked(
        [](auto& p)
        {
            EXPECT_EQ(p.stutterRepeatCount, 2);
            EXPECT_FALSE(p.fadingHeads.empty());
            return 0;
        });
    player.setStutterRequested(false);
    player.processBlock(out, 850, 3150);

    locked(
        [](auto& p)
        {
            EXPECT_FALSE(p.stutterActive);
            EXPECT_EQ(p.currentHead.crossfadeOverride, -1);
            return 0;
        });
    // Repeats restart the tone's phase, so the crossfade bound uses the 3 ms length.
    EXPECT_LT(largestStep(out, 0, 800), 2.0f * toneStep + 2.0f * 0.5f * 1.5708f / 144.0f);
}

TEST_F(EffectsFixture, StutterRepeatsDoNotClick)
{
    player.setStutterXfadeMs(10.0f);
    player.setStutterTimes(16);
    player.setStutterRate(8.0f);
    player.setStutterRequested(true);
    const auto out = render(player, 50000, 512);
    EXPECT_LT(largestStep(out, 0), 2.0f * toneStep + 2.0f * 0.5f * 1.5708f / 480.0f);
    EXPECT_TRUE(locked([](auto& p) { return p.stutterFinished; }));
}

TEST_F(EffectsFixture, WithdrawingTheRequestEndsTheStutterAtOnce)
{
    player.setTimestretchEnabled(true);
    player.setStutterTimes(64);
    player.setStutterRequested(true);
    render(player, 512, 512);
    EXPECT_FALSE(locked([](auto& p) { return p.timestretchEnabled; }));
    player.setStutterRequested(false);
    render(player, 512, 512);
    EXPECT_TRUE(locked([](auto& p) { return !p.stutterActive && p.timestretchEnabled; }));
}

TEST_F(EffectsFixture, TapeStopSlowsStopsAndComesBack)
{
    player.setTapeStopTimes(300.0f, 300.0f);
    player.setTapeStopEngaged(true);
    const double perBlock = std::exp(-512.0 / 14400.0);
    for (int block = 1; block <= 5; ++block)
    {
        render(player, 512, 512);
        EXPECT_NEAR(locked([](auto& p) { return p.tapeSpeed; }), std::pow(perBlock, block), 1e-5);
    }

    int blocks = 5;
    while (!locked([](auto& p) { return p.tapeStopped; }) && blocks < 1000)
    {
        render(player, 512, 512);
        ++blocks;
    }
    // Speed falls to 0.001 after ln(1000) time constants.
    EXPECT_NEAR(blocks, std::ceil(std::log(1000.0) * 14400.0 / 512.0), 1.0);
    EXPECT_EQ(locked([](auto& p) { return p.tapeSpeed; }), 0.0f);

    render(player, 48000, 512); // about five 200 ms gain constants
    EXPECT_LT(locked([](auto& p) { return p.tapeGain; }), 0.01f);
    const auto silent = render(player, 512, 512);
    EXPECT_LT(silent.getMagnitude(0, 512), 0.005f);

    player.setTapeStopEngaged(false);
    render(player, 120000, 512);
    locked(
        [](auto& p)
        {
            EXPECT_FLOAT_EQ(p.tapeSpeed, 1.0f);
            EXPECT_NEAR(p.tapeGain, 1.0f, 1e-3f);
            EXPECT_FALSE(p.tapeStopped);
            return 0;
        });
}

TEST(BufferLoopPlayerTapeStop, GainMovesSmoothlyAcrossLargeBlocks)
{
    // A constant signal shows the gain alone: with 4096-sample blocks a per-block gain would step.
    BufferLoopPlayer player;
    load(player,
         makeConstant(2, 480000, 0.5f)); // long enough never to loop (a loop crossfade bumps a constant)
    player.resetSlicesEvenly(1);
    player.triggerSlice(0, true);
    render(player, 4096, 4096);
    player.setTapeStopTimes(10.0f, 10.0f);
    player.setTapeStopEngaged(true);
    const auto stopping = render(player, 48000, 4096);
    EXPECT_LT(largestStep(stopping, 0), 1e-4f);

    player.setTapeStopEngaged(false);
    const auto starting = render(player, 48000, 4096);
    EXPECT_LT(largestStep(starting, 0), 1e-4f);
    EXPECT_NEAR(starting.getSample(0, 47999), 0.5f, 0.005f); // five 200 ms constants back
}

TEST_F(EffectsFixture, EndOfATapeStopDoesNotClick)
{
    player.setTapeStopTimes(200.0f, 200.0f);
    player.setTapeStopEngaged(true);
    render(player, 96000, 2048);
    player.setTapeStopEngaged(false);
    const auto out = render(player, 96000, 2048);
    // The tone, twice (the slice loops with a 30 ms crossfade), plus that crossfade's gain change.
    EXPECT_LT(largestStep(out, 0), 2.0f * toneStep + 2.0f * 0.5f * 1.5708f / 1440.0f);
    EXPECT_GT(out.getMagnitude(0, 90000, 6000), 0.45f);
}
