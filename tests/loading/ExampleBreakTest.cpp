/*
 * Checks the built-in example loop in three respects: the audio is repeatable, its hits can be
 * found by the automatic slicer, and it is offered only in the one start-up situation meant for
 * it. The first two tests synthesise the audio themselves, so they need no files.
 */
#include "loading/ExampleBreak.h"
#include "analysis/AutoSliceBoundaries.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ExampleBreak, TwoStereoBarsThatAreTheSameEveryTime)
{
    // Two separate calls compared sample by sample: unseeded randomness or state carried over from
    // the first call would show.
    const auto a = ExampleBreak::synthesise();
    const auto b = ExampleBreak::synthesise();
    ASSERT_EQ(a.getNumChannels(), 2);
    // Two bars of 4/4 at 120 BPM.
    EXPECT_EQ(a.getNumSamples(), static_cast<int>(4.0 * ExampleBreak::sampleRate));
    EXPECT_NEAR(a.getMagnitude(0, a.getNumSamples()), 0.8f, 1.0e-4f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            ASSERT_TRUE(std::isfinite(a.getSample(ch, i)));
            ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i)) << "channel " << ch << " sample " << i;
        }
    // It ends quietly, so the loop point does not click.
    EXPECT_LT(a.getMagnitude(a.getNumSamples() - 32, 32), 0.05f);
}

TEST(ExampleBreak, AutoSliceFindsItsHitsOnTheSixteenthGrid)
{
    const auto audio = ExampleBreak::synthesise();
    const float* left = audio.getReadPointer(0);
    // The slicer gets the left channel only, widened to double.
    const std::vector<double> samples(left, left + audio.getNumSamples());
    for (const int slices : {8, 16})
    {
        SCOPED_TRACE(slices);
        Onsets::SliceAnalyzerOptions options;
        options.targetCount = slices;
        const auto result = AutoSliceBoundaries::compute(samples, ExampleBreak::sampleRate, options);
        ASSERT_TRUE(result.has_value());
        ASSERT_TRUE(result->success);
        // A number of slices needs one more boundary, since both outer edges count.
        ASSERT_EQ(result->boundaries.size(), static_cast<size_t>(slices) + 1);
        // Two bars hold 32 sixteenths, each 0.125 s long. A boundary at 1.01 s lies 0.01 s from
        // the eighth grid line and passes; one at 1.02 s fails.
        const double sixteenth = ExampleBreak::lengthInSamples() / 32.0;
        for (const float b : result->boundaries)
        {
            const double samplesIn = b * ExampleBreak::lengthInSamples();
            const double offGrid = std::abs(samplesIn - sixteenth * std::round(samplesIn / sixteenth));
            EXPECT_LT(offGrid / ExampleBreak::sampleRate, 0.012) << "boundary at " << b;
        }
    }
}

TEST(ExampleBreak, OpensOnlyTheStandaloneAppsFirstRunWithNothingToPlay)
{
    struct Case
    {
        ExampleBreak::Opening opening;
        bool expected;
    };
    // The first row is the only one that opens the example. Each later row flips a single flag of
    // it, so every condition is shown to block by itself.
    const Case cases[] = {
        {{true, false, false, false}, true},   // first run of the app
        {{false, false, false, false}, false}, // a plug-in starts empty
        {{true, true, false, false}, false},   // the window has run before
        {{true, false, true, false}, false},   // a restored state brought its sample
        {{true, false, false, true}, false},   // a file is remembered
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExampleBreak::shouldOpenWith(c.opening), c.expected)
            << c.opening.standalone << c.opening.sessionFileExists << c.opening.sampleLoaded
            << c.opening.filePathRemembered;
}
