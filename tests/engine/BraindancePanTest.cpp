/*
 * Measures where the braindance pan puts stutter repeats by playing a constant mono tone, so that
 * a sample divided by the tone's level is the channel's gain. PanRig starts the tone and keeps the
 * player, its settings and one output buffer together. The tests change a setting, which takes
 * effect when it is applied to the player, render the next stretch of samples and afterwards read
 * gains at chosen positions. Ranges are rendered in order, without gaps.
 */
#include "engine/BufferLoopPlayer.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerTestSupport;

namespace
{
// A beat at 120 BPM is 24000 samples at 48 kHz, and a quarter of it is 6000.
constexpr int interval = 6000; // stutter repeats, four a beat at 120 BPM
constexpr float level = 0.5f;  // the constant mono buffer

struct Gains
{
    float left, right;
};

// Equal-power gains of the pans used below (centre is unity on both sides).
constexpr Gains centre{1.0f, 1.0f};
// For an amount p the gains are the square roots of (1 - p) / 2 and (1 + p) / 2: 0.6 gives the
// roots of 0.2 and 0.8.
constexpr Gains right60{0.4472136f, 0.8944272f}, left60{0.8944272f, 0.4472136f};
constexpr Gains right50{0.5f, 0.8660254f}, left50{0.8660254f, 0.5f};
constexpr Gains right40{0.5477226f, 0.8366600f}, left40{0.8366600f, 0.5477226f};
constexpr Gains hardRight{0.0f, 1.0f}, hardLeft{1.0f, 0.0f};

// A playing constant tone, ready to stutter.
struct PanRig
{
    PanRig(float stutterAmount, float stretchAmount)
    {
        load(player, makeConstant(1, 48000, level));
        player.resetSlicesEvenly(1);
        settings.effects.stutter.braindance = stutterAmount;
        settings.voice.timestretchBraindance = stretchAmount;
        useShortFadeStutter(player, settings, 4);
        player.triggerSlice(0, true);
        out.clear();
        // Plays past the start of the slice and throws the result away, so sample 0 of a test is
        // already steady tone.
        player.processBlock(out, 0, 1000);
        out.clear();
    }

    void renderRange(int from, int to) { PlayerTestSupport::renderRange(player, out, from, to); }

    void requestStutter()
    {
        settings.effects.stutterRequested = true;
        settings.apply(player);
    }

    void setStutterBraindance(float percent)
    {
        settings.effects.stutter.braindance = percent;
        settings.apply(player);
    }

    void expectGainsAt(int sample, Gains g) const
    {
        EXPECT_NEAR(out.getSample(0, sample), level * g.left, 1e-5f) << "left at " << sample;
        EXPECT_NEAR(out.getSample(1, sample), level * g.right, 1e-5f) << "right at " << sample;
    }

    BufferLoopPlayer player;
    Settings settings;
    // Room for the longest render, 4 * 6000 + 3000 = 27000 samples.
    juce::AudioBuffer<float> out{2, 30000};
};
} // namespace

TEST(BraindancePan, StutterRepeatsAlternateSidesFromEitherSource)
{
    struct Case
    {
        const char* name;
        float stutterAmount, stretchAmount;
        bool stretchWhenTheStutterBegins;
        Gains repeats[4];
    };
    // Two active amounts are averaged, 80 and 20 giving 50, but one alone counts in full: 40 stays
    // 40. The stretch amount counts only while the stretch is on.
    const Case cases[] = {
        {"stutter alternates, right first", 60.0f, 0.0f, false, {right60, left60, right60, left60}},
        {"full amount: one side only", 100.0f, 0.0f, false, {hardRight, hardLeft, hardRight, hardLeft}},
        {"stretch amount alone, stretch off", 0.0f, 50.0f, false, {centre, centre, centre, centre}},
        {"both sources average, stretch on", 80.0f, 20.0f, true, {right50, left50, right50, left50}},
        {"stretch amount alone, stretch on", 0.0f, 40.0f, true, {right40, left40, right40, left40}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PanRig rig(c.stutterAmount, c.stretchAmount);
        // Reaches the player together with the stutter request, in the same apply.
        rig.settings.voice.timestretch = c.stretchWhenTheStutterBegins;
        rig.requestStutter();
        rig.renderRange(0, 4 * interval + 3000);

        // Gains are read 3000 samples into a repeat, its middle, well away from the fades at its
        // ends.
        for (int r = 0; r < 4; ++r)
            rig.expectGainsAt(r * interval + 3000, c.repeats[r]);
        if (!c.stretchWhenTheStutterBegins)
            rig.expectGainsAt(4 * interval + 2000, centre); // the stutter is over: centred again
    }
}

TEST(BraindancePan, SwitchingTheAmountOffCentresAtOnceAndStartsAgainOnTheRight)
{
    PanRig rig(60.0f, 0.0f);
    rig.requestStutter();
    rig.renderRange(0, 3000);
    rig.setStutterBraindance(0.0f);
    // Runs across the start of the second repeat at 6000, so that one begins with the amount off.
    rig.renderRange(3000, 9000);
    // Back on at 9000, halfway through the second repeat; the next one to start is the third, at
    // 12000.
    rig.setStutterBraindance(60.0f);
    rig.renderRange(9000, 2 * interval + 3000);

    rig.expectGainsAt(2999, right60);
    rig.expectGainsAt(3000, centre);                 // the sounding repeat, at once
    rig.expectGainsAt(interval + 2000, centre);      // the next repeat
    rig.expectGainsAt(2 * interval + 2000, right60); // a fresh alternation after the amount was off
}
