/*
 * Measures how fast the play head moves through a buffer by rendering a ramp, whose sample values
 * tell the position they were read from. The table's rows set rate, tempi, sample rates and the
 * stretched flag on a fresh player. Three samples of the output are then compared with the
 * position that the row's increment predicts.
 */
#include "engine/BufferLoopPlayer.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerTestSupport;

namespace
{
// Long enough that no row reaches the end: the fastest moves 4 samples per output sample, so after
// 4000 samples it reads position 16000 of 96000.
constexpr int rampLength = 96000;
} // namespace

TEST(PlaybackSpeed, HeadMovesByRateTempoRatioAndSampleRateRatio)
{
    struct Case
    {
        const char* name;
        float rate;
        float sourceBpm, targetBpm;
        double sourceRate, deviceRate;
        bool stretchedBuffer;
        double expectedIncrement; // samples of the buffer per output sample
    };
    // The increment is the clamped rate times targetBpm / sourceBpm times sourceRate / deviceRate:
    // 175 / 140 gives 1.25 and 44100 / 48000 gives 0.91875. A stretched buffer leaves out the
    // tempo factor only.
    const Case cases[] = {
        {"everything at unity", 1.0f, 120.0f, 120.0f, 48000.0, 48000.0, false, 1.0},
        {"double rate", 2.0f, 120.0f, 120.0f, 48000.0, 48000.0, false, 2.0},
        {"slowest rate", 0.1f, 120.0f, 120.0f, 48000.0, 48000.0, false, 0.1},
        {"rate above the range is clamped", 10.0f, 120.0f, 120.0f, 48000.0, 48000.0, false, 4.0},
        {"project faster than the loop", 1.0f, 140.0f, 175.0f, 48000.0, 48000.0, false, 1.25},
        {"project slower than the loop", 1.0f, 180.0f, 90.0f, 48000.0, 48000.0, false, 0.5},
        {"44.1 kHz audio on a 48 kHz device", 1.0f, 120.0f, 120.0f, 44100.0, 48000.0, false, 0.91875},
        {"96 kHz audio on a 48 kHz device", 1.0f, 120.0f, 120.0f, 96000.0, 48000.0, false, 2.0},
        {"48 kHz audio on a 96 kHz device", 1.0f, 120.0f, 120.0f, 48000.0, 96000.0, false, 0.5},
        {"all three together", 1.5f, 100.0f, 150.0f, 44100.0, 48000.0, false, 1.5 * 1.5 * 0.91875},
        {"a stretched buffer ignores the tempi", 1.0f, 87.5f, 175.0f, 48000.0, 48000.0, true, 1.0},
        {"stretched: rate and rates still count", 2.0f, 87.5f, 175.0f, 44100.0, 48000.0, true, 2.0 * 0.91875},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferLoopPlayer player;
        player.prepare(c.deviceRate, 512);
        player.installBuffer(makeRamp(1, rampLength), c.sourceRate);
        // One slice over the whole buffer makes slice 0 start at sample 0, so the expected
        // position needs no offset.
        player.resetSlicesEvenly(1);
        Settings settings;
        settings.voice.crossfadeSeconds = 0.0f; // fades of one millisecond
        settings.voice.rate = c.rate;
        settings.voice.sourceBpm = c.sourceBpm;
        settings.apply(player);
        player.setTargetBpm(c.targetBpm);
        player.setStretchedBufferActive(c.stretchedBuffer);
        player.triggerSlice(0, true);

        constexpr int n = 4000;
        // One sample more than n, because the last check reads index n itself.
        const auto out = render(player, n + 1, 256);
        // Past the fade-in the output is the ramp at the head: sample i reads position i * increment.
        for (const int i : {200, n / 2, n})
            EXPECT_NEAR(out.getSample(0, i) * rampLength, i * c.expectedIncrement, 1e-2) << "sample " << i;
    }
}
