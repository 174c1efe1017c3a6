#include "processor/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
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

TEST(OutputStage, DecimationCarriesTheSmootherButNotTheHeldValueAcrossBlocks)
{
    OutputStage stage;
    stage.prepare(2);
    juce::AudioBuffer<float> first(2, 3);
    first.clear();
    for (int i = 0; i < 3; ++i)
        first.setSample(0, i, 1.0f);
    stage.process(first, {44100.0, 1, 0.0f, true});
    const float carried = first.getSample(0, 2);

    // The next block's first sample is held anew: with input 0 the output decays from the carried value.
    juce::AudioBuffer<float> second(2, 1);
    second.clear();
    second.setSample(0, 0, 0.0f);
    second.setSample(1, 0, 0.0f);
    stage.process(second, {44100.0, 1, 0.0f, true});
    const float a = std::exp(-juce::MathConstants<float>::pi);
    EXPECT_NEAR(second.getSample(0, 0), carried * a, 1e-6f);
}

TEST(OutputStage, GainFollowsDecibelsAndMutesAtMinus99)
{
    struct Case
    {
        float db;
        float gain;
    };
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
