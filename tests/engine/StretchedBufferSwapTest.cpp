/*
 * Checks what new audio does to a player that may be playing a stretched render. If a render was
 * active, the original set earlier must stay; if not, the new buffer becomes the original too. In
 * both cases the tempo ratio applies again afterwards, which a ramp shows by its sample values.
 */
#include "engine/BufferLoopPlayer.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerTestSupport;

TEST(StretchedBufferSwap, NewAudioLeavesTheUnstretchedOriginalAloneAndPlaysAtTheTempoRatioAgain)
{
    struct Case
    {
        const char* name;
        bool swapWhilePlaying; // a crossfaded swap, else a plain install
        bool stretchedBefore;
    };
    const Case cases[] = {
        {"crossfaded swap over a render", true, true},
        {"plain install over a render", false, true},
        {"crossfaded swap without a render", true, false},
        {"plain install without a render", false, false},
    };
    constexpr int length = 96000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferLoopPlayer player;
        load(player, makeSine(1, length, 110.0));
        const auto unstretched = makeSine(1, length / 2, 220.0);
        player.setOriginalBuffer(unstretched);
        Settings settings;
        settings.voice.crossfadeSeconds = 0.0f;
        settings.voice.sourceBpm = 100.0f;
        settings.apply(player);
        player.setTargetBpm(150.0f); // a tempo ratio of 1.5 unless a render is playing
        player.setStretchedBufferActive(c.stretchedBefore);

        const auto incoming = makeRamp(1, length);
        if (c.swapWhilePlaying)
        {
            player.triggerSlice(3, true);
            render(player, 1000, 500);
            // Slice 0 at fraction 0 puts the new head at the ramp's first sample, as the trigger
            // after a plain install does, so one expectation fits both ways.
            player.smoothSwapToNewBuffer(incoming, {{}, testRate}, 0, 0.0f);
        }
        else
        {
            player.installBuffer(incoming, testRate);
            player.triggerSlice(0, true);
        }

        // The comparisons are of buffer identity, not of audio content.
        EXPECT_EQ(player.getBuffer(), incoming);
        EXPECT_EQ(player.getOriginalBuffer(), c.stretchedBefore ? unstretched : incoming);

        // The new audio is not a render: it plays at the tempo ratio from its first slice's start.
        const auto out = render(player, 2000, 500);
        // Output sample 1000 has to read position 1500. Had the stretched flag stayed on, the
        // tempi would be ignored and it would read 1000.
        EXPECT_NEAR(out.getSample(0, 1000) * length, 1000 * 1.5, 0.01);
        EXPECT_NEAR(out.getSample(0, 1900) * length, 1900 * 1.5, 0.01);
    }
}
