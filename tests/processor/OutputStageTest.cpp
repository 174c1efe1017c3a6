/*
 * Checks decimation, decibel gain and the mono fold against values worked out in the tests
 * themselves. Each test prepares a two-channel stage and passes process a buffer, which it
 * rewrites in place, with the sample rate, decimation, gain in decibels and stereo flag.
 * Decimation state carries over from one call to the next, so the decimation and gain cases each
 * build a new stage, while the mono test reuses one with decimation at 0.
 */
#include "processor/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The ramps start at 1 rather than 0, so sample 0 already carries signal and a value tells its
// position: at scale 1, sample 3 holds 4.
juce::AudioBuffer<float> stereoRamp(int samples, float leftScale, float rightScale)
{
    juce::AudioBuffer<float> buffer(2, samples);
    for (int i = 0; i < samples; ++i)
    {
        buffer.setSample(0, i, leftScale * static_cast<float>(i + 1));
        buffer.setSample(1, i, rightScale * static_cast<float>(i + 1));
    }
    return buffer;
}
} // namespace

TEST(OutputStage, DecimationHoldsEveryFactorthSampleThroughTheSmoother)
{
    struct Case
    {
        int decimation;
    };
    for (const Case c : {Case{1}, Case{3}, Case{20}})
    {
        SCOPED_TRACE(c.decimation);
        OutputStage stage;
        stage.prepare(2);
        auto buffer = stereoRamp(64, 1.0f, 1.0f);
        const auto input = buffer;
        stage.process(buffer, {48000.0, c.decimation, 0.0f, true});

        // A decimation of 3 means a factor of 4, so samples 4 to 7 all hold input sample 4, which
        // is 5 on this ramp. The one-pole smoother then moves from its last output towards that
        // held value.
        const int factor = c.decimation + 1;
        const float a = std::exp(-2.0f * juce::MathConstants<float>::pi / static_cast<float>(factor));
        float y = 0.0f;
        for (int i = 0; i < 64; ++i)
        {
            const float held = input.getSample(0, i - i % factor);
            y = y * a + held * (1.0f - a);
            ASSERT_NEAR(buffer.getSample(0, i), y, 1e-4f) << i;
        }
    }
    EXPECT_NEAR(std::exp(-juce::MathConstants<float>::pi), 0.0432f, 1e-4f);
}

TEST(OutputStage, DecimationSoundsTheSameAtAnyBlockSize)
{
    // An offline bounce (one long block) and live play at any buffer size must give the same audio:
    // the held value, its phase and the smoother all carry across blocks, per channel.
    constexpr int total = 4096;
    juce::AudioBuffer<float> input(2, total);
    for (int i = 0; i < total; ++i)
    {
        input.setSample(0, i, std::sin(0.05f * static_cast<float>(i)));
        input.setSample(1, i, std::cos(0.013f * static_cast<float>(i)) * 0.5f);
    }

    const auto processInBlocks = [&](int decimation, const std::vector<int>& sizes)
    {
        OutputStage stage;
        stage.prepare(2);
        juce::AudioBuffer<float> out(input);
        // The sizes repeat until the signal is used up, and the last block is cut to fit: 1, 7,
        // 300, 33 runs twelve times to 4092, then come 1 and 3.
        for (int start = 0, k = 0; start < total; ++k)
        {
            const int n = std::min(sizes[static_cast<size_t>(k) % sizes.size()], total - start);
            // The block points into out without copying, so processing it writes the result
            // straight into place.
            juce::AudioBuffer<float> block(out.getArrayOfWritePointers(), 2, start, n);
            stage.process(block, {44100.0, decimation, 0.0f, true});
            start += n;
        }
        return out;
    };

    for (const int decimation : {1, 2, 20})
    {
        const auto bounce = processInBlocks(decimation, {total});
        for (const auto& sizes :
             {std::vector<int>{64}, std::vector<int>{1024}, std::vector<int>{1, 7, 300, 33}})
        {
            SCOPED_TRACE(testing::Message() << "decimation " << decimation << ", first block " << sizes[0]);
            const auto live = processInBlocks(decimation, sizes);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < total; ++i)
                    ASSERT_EQ(live.getSample(ch, i), bounce.getSample(ch, i))
                        << "channel " << ch << " sample " << i;
        }
    }
}

TEST(OutputStage, GainFollowsDecibelsAndMutesAtMinus99)
{
    struct Case
    {
        float db;
        float gain;
    };
    // Exactly -99 dB must be silent: plain conversion would leave about 1.12e-5, far outside the
    // 1e-9 allowed at zero gain. The -98.9 row shows that the mute does not begin early.
    const Case cases[] = {{0.0f, 1.0f},   {-6.0f, 0.501187f}, {24.0f, 15.848932f},
                          {-99.0f, 0.0f}, {-100.0f, 0.0f},    {-98.9f, 1.1350e-5f}};
    for (const auto& c : cases)
    {
        OutputStage stage;
        stage.prepare(2);
        auto buffer = stereoRamp(4, 1.0f, 1.0f);
        stage.process(buffer, {48000.0, 0, c.db, true});
        EXPECT_NEAR(buffer.getSample(1, 3), 4.0f * c.gain, 4.0f * c.gain * 1e-4f + 1e-9f) << c.db;
    }
}

TEST(OutputStage, MonoFoldCopiesLeftOverRight)
{
    OutputStage stage;
    stage.prepare(2);
    // With signal on the right only, a fold that averaged the channels would still be heard;
    // copying left over right gives silence.
    auto hardRight = stereoRamp(16, 0.0f, 1.0f);
    stage.process(hardRight, {48000.0, 0, 0.0f, false});
    EXPECT_EQ(hardRight.getMagnitude(0, 0, 16), 0.0f);
    EXPECT_EQ(hardRight.getMagnitude(1, 0, 16), 0.0f);

    auto both = stereoRamp(16, 1.0f, -1.0f);
    stage.process(both, {48000.0, 0, 0.0f, false});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(both.getSample(1, i), both.getSample(0, i));

    auto stereo = stereoRamp(16, 1.0f, -1.0f);
    stage.process(stereo, {48000.0, 0, 0.0f, true});
    EXPECT_EQ(stereo.getSample(1, 5), -6.0f);
}
