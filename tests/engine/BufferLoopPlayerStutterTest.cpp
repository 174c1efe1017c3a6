#include "engine/BufferLoopPlayer.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerTestSupport;

namespace
{
// A one-second ramp at 44.1 kHz on a 48 kHz device: the head moves 0.91875 samples per output sample,
// so positions are fractional and the output tells where each sample was read.
constexpr int length = 48000;
constexpr double increment = 44100.0 / 48000.0;
constexpr int interval = 6000; // four repeats a beat at 120 BPM

// A fresh player per case: stutter requests and modes outlive a buffer install.
struct StutterRig
{
    StutterRig()
    {
        load(player, makeRamp(2, length), 44100.0);
        player.resetSlicesEvenly(8); // 6000 samples a slice
        useShortFadeStutter(player, settings, 4);
        out.clear();
    }

    void requestStutter()
    {
        settings.effects.stutterRequested = true;
        settings.apply(player);
    }

    void renderRange(int from, int to) { PlayerTestSupport::renderRange(player, out, from, to); }

    double positionAt(int sample) const { return out.getSample(0, sample) * length; }

    BufferLoopPlayer player;
    Settings settings;
    juce::AudioBuffer<float> out{2, 40000};
};
} // namespace

TEST(BufferLoopPlayerStutter, EveryRepeatRestartsAtTheSavedPositionInEveryMode)
{
    struct Case
    {
        const char* name;
        PlaybackMode mode;
        bool soundsAfterTheStutter;
    };
    // Slice 7 ends at the buffer end; each repeat reaches it long before the next one is due.
    const Case cases[] = {
        {"looping", PlaybackMode::looping, true},
        {"one-shot slice jumps back instead of stopping", PlaybackMode::oneShotSlice, false},
        {"one-shot sample holds past the buffer end", PlaybackMode::oneShotSample, false},
        {"ping-pong", PlaybackMode::pingPong, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StutterRig rig;
        auto& player = rig.player;
        rig.settings.voice.mode = c.mode;
        rig.settings.apply(player);
        player.triggerSlice(7, true);
        rig.renderRange(0, 1601);
        const double saved = 42000.0 + 1601 * increment; // not a whole sample
        rig.requestStutter();
        rig.out.clear();
        rig.renderRange(0, 30000);

        for (int repeat = 0; repeat < 4; ++repeat)
        {
            SCOPED_TRACE(repeat);
            const int start = repeat * interval;
            for (const int k : {100, 4000})
                EXPECT_NEAR(rig.positionAt(start + k), saved + k * increment, 0.02) << k;
            // Still sounding just before the next repeat (or the end of the stutter).
            EXPECT_GT(rig.positionAt(start + interval - 100), 0.5 * length);
        }
        // After the last repeat the head follows the playback mode again.
        EXPECT_EQ(rig.out.getMagnitude(0, 29000, 1000) > 0.0f, c.soundsAfterTheStutter);
    }
}

TEST(BufferLoopPlayerStutter, AWaveformClickDuringAStutterMovesTheRepeatsToThatSlice)
{
    for (const bool reversed : {false, true})
    {
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        StutterRig rig;
        auto& player = rig.player;
        rig.settings.voice.reverse = reversed;
        rig.settings.apply(player);
        player.triggerSlice(6, true);
        rig.renderRange(0, 1000);
        rig.requestStutter();
        rig.out.clear();
        rig.renderRange(0, 3000);

        player.triggerSlice(2, false); // not forced: retargets instead of toggling or restarting
        EXPECT_TRUE(player.isStutterActive());
        rig.renderRange(3000, 3000 + 2 * interval);

        // The next repeat starts at once from the new slice's first sample (its last when reversed),
        // and so does every later one.
        const double from = reversed ? 17999.0 : 12000.0;
        const double direction = reversed ? -1.0 : 1.0;
        for (const int repeatStart : {3000, 3000 + interval})
            for (const int k : {100, 3000})
                EXPECT_NEAR(rig.positionAt(repeatStart + k), from + direction * k * increment, 0.02)
                    << repeatStart << " + " << k;
        const auto info = player.getCurrentSlicePositionInfo();
        EXPECT_EQ(info.sliceIndex, 2);
    }
}
