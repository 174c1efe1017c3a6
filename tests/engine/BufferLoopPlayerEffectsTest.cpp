/*
 * Plays a sine tone or a constant signal through a player, switches stutter and tape stop on and
 * off, and checks the result. A test first edits its Settings, then apply() hands them to the
 * player, and rendering moves time forward. State is read back through playback snapshots,
 * sometimes straight after apply() to show that a change needs no audio block. Clicks are looked
 * for in the samples: the largest step between neighbours must stay below what the signal and its
 * fades can produce by themselves.
 */
#include "engine/BufferLoopPlayer.h"
#include "engine/Stutter.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PlayerTestSupport;

namespace
{
// A 200 Hz tone in half-second slices, the first playing for 50 ms.
void startTone(BufferLoopPlayer& player)
{
    load(player, makeSine(2, 48000, 200.0));
    player.resetSlicesEvenly(2);
    player.setTargetBpm(120.0f);
    // The trigger is forced, so it starts slice 0 whatever is playing. The render after it gives
    // the stutter tests a head already inside the slice to save and repeat.
    player.triggerSlice(0, true);
    render(player, 2400, 256);
}

struct EffectsFixture : ::testing::Test
{
    void SetUp() override { startTone(player); }

    BufferLoopPlayer::PlaybackSnapshot snapshot() const { return player.getPlaybackSnapshot(); }

    // Goes through the same Settings object as the other fields, so a test sets times, rate and
    // levels first and this one apply() delivers them together with the request.
    void requestStutter(bool on)
    {
        settings.effects.stutterRequested = on;
        settings.apply(player);
    }

    BufferLoopPlayer player;
    Settings settings;
};

// Steepest change of a 0.5 amplitude sine between two samples: 0.5 * 2 pi * 200 / 48000, about
// 0.0131. The click tests build their limits from it.
constexpr float toneStep = 0.5f * 2.0f * juce::MathConstants<float>::pi * 200.0f / 48000.0f;
} // namespace

TEST_F(EffectsFixture, StutterRepeatsRampLevelAndPitch)
{
    auto& stutter = settings.effects.stutter;
    stutter.times = 4;
    stutter.rate = 4.0f; // 6000 samples apart at 120 BPM
    stutter.volumeStartDb = 0.0f;
    stutter.volumeEndDb = -12.0f;
    stutter.pitchStart = 0.0f;
    stutter.pitchEnd = 12.0f;
    requestStutter(true);
    const double savedPosition = currentHead(player).position;

    struct Repeat
    {
        float levelDb;
        float rateMultiplier;
    };
    // Four repeats have three gaps, so each moves the level by -12 / 3 = -4 dB and the pitch by 12
    // / 3 = 4 semitones. Four semitones are a rate of 2^(4/12) = 2^(1/3).
    const Repeat repeats[] = {{0.0f, 1.0f},
                              {-4.0f, std::pow(2.0f, 1.0f / 3.0f)},
                              {-8.0f, std::pow(2.0f, 2.0f / 3.0f)},
                              {-12.0f, 2.0f}};

    render(player, 1, 1); // the first repeat starts on the first sample
    for (int r = 0; r < 4; ++r)
    {
        SCOPED_TRACE(r);
        const auto s = snapshot();
        EXPECT_EQ(s.stutter.repeats, r + 1);
        EXPECT_NEAR(s.stutter.volumeTarget, std::pow(10.0f, repeats[r].levelDb / 20.0f), 1e-5f);
        EXPECT_NEAR(s.current.head.rateMultiplier, repeats[r].rateMultiplier, 1e-5f);
        // The window is as wide as the furthest a repeat can run: 6000 samples at the top rate of
        // 2.
        EXPECT_NEAR(s.current.head.position, savedPosition, 6000.0 * 2.0);
        EXPECT_EQ(s.current.head.crossfadeOverride, s.stutter.crossfadeSamples);
        // Exactly one interval, so every snapshot is taken one sample into its repeat. A different
        // length here would let the checks drift away from the repeat they describe.
        render(player, 6000, 500);
    }

    // By now 1 + 4 * 6000 samples have gone by, one past the last repeat. Rate and volume must be
    // neutral again, not left at double speed and -12 dB.
    const auto s = snapshot();
    EXPECT_TRUE(s.stutter.finished);
    EXPECT_FALSE(s.stutter.active);
    EXPECT_FLOAT_EQ(s.current.head.rateMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(s.stutter.volumeTarget, 1.0f);
}

TEST_F(EffectsFixture, StutterIntervalFollowsTheTempo)
{
    struct Case
    {
        float targetBpm;
        float rate;
        double expectedInterval;
    };
    // The interval is one beat divided by the rate. At 120 BPM a beat is 24000 samples, giving
    // 24000 / 4 = 6000 and 24000 / 32 = 750; at 60 BPM it is 48000, giving 12000.
    const Case cases[] = {{120.0f, 4.0f, 6000.0}, {60.0f, 4.0f, 12000.0}, {120.0f, 32.0f, 750.0}};
    for (const auto& c : cases)
    {
        player.setTargetBpm(c.targetBpm);
        settings.effects.stutter.rate = c.rate;
        requestStutter(true);
        render(player, 1, 1);
        EXPECT_DOUBLE_EQ(snapshot().stutter.intervalSamples, c.expectedInterval);
        // A held request does not start a second stutter, so it is dropped and one sample rendered
        // before the next case asks again.
        requestStutter(false);
        render(player, 1, 1);
    }
}

// With one repeat there is no gap to spread a ramp over, so dividing by times - 1 would divide by
// zero. The end values are set far from the start values to show up if they leak in.
TEST_F(EffectsFixture, SingleRepeatUsesTheStartValues)
{
    auto& stutter = settings.effects.stutter;
    stutter.times = 1;
    stutter.volumeStartDb = -6.0f;
    stutter.volumeEndDb = -20.0f;
    stutter.pitchStart = 5.0f;
    stutter.pitchEnd = -12.0f;
    requestStutter(true);
    render(player, 1, 1);
    const auto s = snapshot();
    EXPECT_NEAR(s.stutter.volumeTarget, std::pow(10.0f, -6.0f / 20.0f), 1e-5f);
    EXPECT_NEAR(s.current.head.rateMultiplier, std::pow(2.0f, 5.0f / 12.0f), 1e-5f);
}

TEST_F(EffectsFixture, HeldRequestDoesNotRestartUntilReleased)
{
    settings.effects.stutter.times = 2;
    requestStutter(true);
    render(player, 30000, 512);
    EXPECT_TRUE(snapshot().stutter.finished && !snapshot().stutter.active);
    EXPECT_TRUE(player.isStutterFinished());

    // The request is still up, so a player that looked only at the request and not at the finished
    // flag would start over here.
    render(player, 30000, 512);
    EXPECT_TRUE(snapshot().stutter.finished && !snapshot().stutter.active);

    // The finished flag clears only once the request has been down; the next request then counts
    // its repeats from 1 again.
    requestStutter(false);
    render(player, 512, 512);
    EXPECT_FALSE(snapshot().stutter.finished);
    requestStutter(true);
    render(player, 512, 512);
    EXPECT_TRUE(snapshot().stutter.active);
    EXPECT_EQ(snapshot().stutter.repeats, 1);
}

TEST_F(EffectsFixture, EndingAStutterLeavesFadesTheirLength)
{
    // 3 ms repeats under a 50 ms default: a fading repeat must not jump back to full gain.
    settings.voice.crossfadeSeconds = 0.05f;
    auto& stutter = settings.effects.stutter;
    stutter.crossfadeMs = 3.0f;
    stutter.times = 64;
    stutter.rate = 32.0f;
    requestStutter(true);

    juce::AudioBuffer<float> out(2, 4000);
    out.clear();
    // Repeats are 24000 / 32 = 750 samples apart and fade over 3 ms, or 144 samples. Stopping at
    // 850 leaves the outgoing head 44 samples of fade, the moment at which a change of fade length
    // would show.
    player.processBlock(out, 0, 850); // 100 samples after the second repeat
    EXPECT_EQ(snapshot().stutter.repeats, 2);
    EXPECT_GT(snapshot().voice.numFading, 0);
    requestStutter(false);
    // Written right behind the first part in the same buffer, so the join at sample 850 lies
    // inside the audio that is searched for steps.
    player.processBlock(out, 850, 3150);

    EXPECT_FALSE(snapshot().stutter.active);
    EXPECT_EQ(snapshot().current.head.crossfadeOverride, -1);
    // Repeats restart the tone's phase, so the crossfade bound uses the 3 ms length.
    EXPECT_LT(largestStep(out, 0, 800), 2.0f * toneStep + 2.0f * 0.5f * 1.5708f / 144.0f);
}

TEST_F(EffectsFixture, StutterRepeatsDoNotClick)
{
    auto& stutter = settings.effects.stutter;
    stutter.crossfadeMs = 10.0f;
    stutter.times = 16;
    stutter.rate = 8.0f;
    requestStutter(true);
    // Sixteen repeats of 24000 / 8 = 3000 samples take 48000, so this covers them all and the
    // return to normal playback.
    const auto out = render(player, 50000, 512);
    // During a crossfade two tones sound at once, each moving by up to toneStep, and two gains
    // move as well. A quarter-sine fade over 480 samples changes a 0.5 signal by at most 0.5 * (pi
    // / 2) / 480 per sample. Together that allows about 0.0262 + 0.0033 = 0.0295.
    EXPECT_LT(largestStep(out, 0), 2.0f * toneStep + 2.0f * 0.5f * 1.5708f / 480.0f);
    EXPECT_TRUE(snapshot().stutter.finished);
}

TEST_F(EffectsFixture, WithdrawingTheRequestEndsTheStutterAtOnce)
{
    settings.voice.timestretch = true;
    settings.effects.stutter.times = 64;
    requestStutter(true);
    render(player, 512, 512);
    // The stretcher is suspended while the stutter runs, even though the settings still ask for
    // it.
    EXPECT_FALSE(snapshot().stretcher.enabled);
    EXPECT_TRUE(snapshot().stutter.active);
    requestStutter(false);
    // Nothing is rendered between the request going down and this check: apply() itself has to end
    // the stutter and bring the stretcher back.
    EXPECT_FALSE(snapshot().stutter.active);
    EXPECT_TRUE(snapshot().stretcher.enabled);
    render(player, 512, 512);
    EXPECT_TRUE(!snapshot().stutter.active && snapshot().stretcher.enabled);
}

TEST_F(EffectsFixture, SwitchingTheSequencerOffStopsTheStutterAndTheStretch)
{
    settings.voice.timestretch = true;
    settings.effects.stutter.times = 64;
    requestStutter(true);
    render(player, 512, 512);
    ASSERT_TRUE(snapshot().stutter.active);

    settings.effects.sequencerSwitchedOff = true;
    settings.apply(player); // the stutter request is still up: the switch-off wins
    auto s = snapshot();
    EXPECT_FALSE(s.stutter.active);
    // A stutter that is cut off does not count as one that ran through its repeats.
    EXPECT_FALSE(s.stutter.finished);
    EXPECT_FLOAT_EQ(s.current.head.rateMultiplier, 1.0f);
    EXPECT_EQ(s.current.head.crossfadeOverride, -1);
    // The mode is back as it was before the stutter until the host's switches come back off.
    EXPECT_TRUE(s.stretcher.enabled);
    settings.voice.timestretch = false;
    settings.effects.stutterRequested = false;
    settings.apply(player);
    render(player, 512, 512);
    s = snapshot();
    EXPECT_FALSE(s.stretcher.enabled);
    EXPECT_FALSE(s.stutter.active);
}

TEST_F(EffectsFixture, TapeStopSlowsStopsAndComesBack)
{
    settings.effects.tapeStop = {true, 300.0f, 300.0f};
    settings.apply(player);
    // The speed decays exponentially with a time constant of 300 ms, or 14400 samples. A block of
    // 512 multiplies it by about 0.965, so five blocks leave about 0.837.
    const double perBlock = std::exp(-512.0 / 14400.0);
    for (int block = 1; block <= 5; ++block)
    {
        render(player, 512, 512);
        EXPECT_NEAR(snapshot().tapeStop.speed, std::pow(perBlock, block), 1e-5);
    }

    // Starts at the five blocks already rendered, so the total can be compared with the expected
    // 195. The cap of 1000 ends the loop if the tape never stops.
    int blocks = 5;
    while (!snapshot().tapeStop.stopped && blocks < 1000)
    {
        render(player, 512, 512);
        ++blocks;
    }
    // Speed falls to 0.001 after ln(1000) time constants.
    EXPECT_NEAR(blocks, std::ceil(std::log(1000.0) * 14400.0 / 512.0), 1.0);
    // An exponential never reaches zero by itself, so the exact comparison shows that the speed is
    // set to 0 at the stop.
    EXPECT_EQ(snapshot().tapeStop.speed, 0.0f);

    // The gain fades after the stop because a halted head would otherwise hold one sample value as
    // a constant offset. Five constants leave e^-5, about 0.0067, and 0.5 times that is below the
    // 0.005 limit.
    render(player, 48000, 512); // about five 200 ms gain constants
    EXPECT_LT(snapshot().tapeStop.gain, 0.01f);
    const auto silent = render(player, 512, 512);
    EXPECT_LT(silent.getMagnitude(0, 512), 0.005f);

    settings.effects.tapeStop.engaged = false;
    settings.apply(player);
    render(player, 120000, 512);
    const auto s = snapshot();
    EXPECT_FLOAT_EQ(s.tapeStop.speed, 1.0f);
    EXPECT_NEAR(s.tapeStop.gain, 1.0f, 1e-3f);
    EXPECT_FALSE(s.tapeStop.stopped);
}

TEST(BufferLoopPlayerTapeStop, GainMovesSmoothlyAcrossLargeBlocks)
{
    // A constant signal shows the gain alone: with 4096-sample blocks a per-block gain would step.
    BufferLoopPlayer player;
    load(player,
         makeConstant(2, 480000, 0.5f)); // long enough never to loop (a loop crossfade bumps a constant)
    player.resetSlicesEvenly(1);
    player.triggerSlice(0, true);
    // Gets the fade-in after the trigger out of the way, so that later steps come from the tape
    // stop gain only.
    render(player, 4096, 4096);
    Settings settings;
    settings.effects.tapeStop = {true, 10.0f, 10.0f};
    settings.apply(player);
    const auto stopping = render(player, 48000, 4096);
    // A 200 ms constant is 9600 samples, so a gain moved per sample changes the signal by at most
    // 0.5 / 9600, about 0.00005. Moved once per 4096-sample block it would jump by about 0.17.
    EXPECT_LT(largestStep(stopping, 0), 1e-4f);

    settings.effects.tapeStop.engaged = false;
    settings.apply(player);
    const auto starting = render(player, 48000, 4096);
    EXPECT_LT(largestStep(starting, 0), 1e-4f);
    EXPECT_NEAR(starting.getSample(0, 47999), 0.5f, 0.005f); // five 200 ms constants back
}

TEST_F(EffectsFixture, EndOfATapeStopDoesNotClick)
{
    settings.effects.tapeStop = {true, 200.0f, 200.0f};
    settings.apply(player);
    render(player, 96000, 2048);
    settings.effects.tapeStop.engaged = false;
    settings.apply(player);
    const auto out = render(player, 96000, 2048);
    // The tone, twice (the slice loops with a 30 ms crossfade), plus that crossfade's gain change.
    EXPECT_LT(largestStep(out, 0), 2.0f * toneStep + 2.0f * 0.5f * 1.5708f / 1440.0f);
    // Silence would also pass the step limit, so the last 6000 samples must show the tone back
    // near its 0.5 peak.
    EXPECT_GT(out.getMagnitude(0, 90000, 6000), 0.45f);
}

TEST(BufferLoopPlayerTapeStop, NewAudioDuringATapeStopLeavesTheTapeToItsSwitch)
{
    // The tape stop belongs to the deck, not to the audio on it: new audio, installed while silent
    // (a new file, a restored session) or swapped in while playing, neither restarts nor cancels it.
    struct Case
    {
        const char* name;
        std::function<void(BufferLoopPlayer&, BufferLoopPlayer::SharedBuffer)> install;
    };
    const Case cases[] = {
        {"install", [](BufferLoopPlayer& p, BufferLoopPlayer::SharedBuffer audio)
         { p.installBuffer(std::move(audio), testRate); }},
        {"swap",
         [](BufferLoopPlayer& p, BufferLoopPlayer::SharedBuffer audio) {
             p.smoothSwapToNewBuffer(std::move(audio), {{0.0f, 0.5f, 1.0f}, testRate}, 0, 0.0f);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh player for each case, so the second does not begin with the tape state the first
        // left behind.
        BufferLoopPlayer player;
        startTone(player);
        Settings settings;
        settings.effects.tapeStop = {true, 300.0f, 300.0f};
        settings.apply(player);
        render(player, 150000, 512); // stopped after about 100000, then five 200 ms gain constants
        ASSERT_TRUE(player.getPlaybackSnapshot().tapeStop.stopped);

        c.install(player, makeSine(2, 48000, 440.0));
        // A trigger starts a head on the new audio but must not wake the tape.
        player.triggerSlice(0, true);
        const auto stillStopped = render(player, 4800, 512);
        EXPECT_LT(stillStopped.getMagnitude(0, 4800), 0.01f);
        EXPECT_EQ(player.getPlaybackSnapshot().tapeStop.speed, 0.0f);

        // Released, the tape spins up along its curve rather than jumping to speed.
        settings.effects.tapeStop.engaged = false;
        settings.apply(player);
        render(player, 512, 512);
        // 512 samples are under 4% of the 14400-sample time constant, so a speed of 0.1 or more
        // would mean a jump.
        const float speed = player.getPlaybackSnapshot().tapeStop.speed;
        EXPECT_GT(speed, 0.0f);
        EXPECT_LT(speed, 0.1f);
        render(player, 48000, 512);
        EXPECT_GT(render(player, 4800, 512).getMagnitude(0, 4800), 0.4f);
    }
}
