#include "engine/BufferLoopPlayer.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerTestSupport;

TEST(TimestretchSwitch, SwitchedOnMidSliceTheGrainsGoOnFromTheHeadInItsDirectionAndSlice)
{
    struct Case
    {
        bool reversed;
        int samplesAfterSwitch;
        float expectedFraction; // as the player reports it: counted from the slice end when reversed
    };
    // Slice 2 spans [12000, 18000); the head is a quarter of the way through (from its end when
    // reversed) when stretching starts, and the cursor then moves a quarter sample per output sample.
    // After 20000 samples it has passed the slice edge and looped back into the slice.
    const Case cases[] = {
        {false, 4800, 0.45f},
        {true, 4800, 0.45f},
        {false, 20000, 0.083f},
        {true, 20000, 0.083f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << (c.reversed ? "reversed" : "forward") << ", " << c.samplesAfterSwitch << " samples");
        BufferLoopPlayer player;
        load(player, makeSine(1, 48000, 100.0));
        Settings settings;
        settings.voice.crossfadeSeconds = 0.01f;
        settings.voice.stretch = 4.0f;
        settings.voice.grainRate = 100.0f; // 480-sample grains
        settings.voice.reverse = c.reversed;
        settings.apply(player);
        player.triggerSlice(2, true);
        render(player, 1500, 500);
        ASSERT_NEAR(player.getCurrentSlicePositionInfo().fraction, 0.25f, 0.001f);

        settings.voice.timestretch = true;
        settings.apply(player);
        render(player, c.samplesAfterSwitch, 480);
        const auto info = player.getCurrentSlicePositionInfo();
        ASSERT_TRUE(info.valid);
        EXPECT_EQ(info.sliceIndex, 2);
        // A grain plays at most one grain length from the cursor it started at.
        EXPECT_NEAR(info.fraction, c.expectedFraction, 480.0f / 6000.0f);
    }
}
