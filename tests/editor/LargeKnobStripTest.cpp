/*
 * Tests how the large knob's strip is put together: 54 of the 128 numbered frames are chosen,
 * loaded by name and stacked from top to bottom, and frames that fail to load are skipped. The
 * embedded pictures are used for the real result, and a loader made up in the test covers missing
 * frames. The separate sharper frames are then compared with the strip frames they stand in for.
 */
#include "editor/LargeKnobStrip.h"
#include "editor/EmbeddedResources.h"
#include "editor/FilmStripLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

TEST(LargeKnobStrip, PicksFiftyFourFramesAcrossAllHundredTwentyEight)
{
    EXPECT_EQ(LargeKnobStrip::sourceFrameNumber(0), 1);
    EXPECT_EQ(LargeKnobStrip::sourceFrameNumber(LargeKnobStrip::stripFrames - 1), 128);
    // Strictly rising numbers mean that no source frame is used twice and that the knob never
    // turns backwards.
    for (int n = 1; n < LargeKnobStrip::stripFrames; ++n)
        EXPECT_GT(LargeKnobStrip::sourceFrameNumber(n), LargeKnobStrip::sourceFrameNumber(n - 1)) << n;
    EXPECT_EQ(LargeKnobStrip::resourceName(7), "_007_png");
    EXPECT_EQ(LargeKnobStrip::resourceName(128), "_128_png");
}

TEST(LargeKnobStrip, StacksTheEmbeddedFramesInOrder)
{
    const auto strip = LargeKnobStrip::buildFromEmbeddedFrames();
    ASSERT_EQ(strip.getWidth(), 300);
    ASSERT_EQ(strip.getHeight(), 16200);

    FilmStripLookAndFeel lookAndFeel;
    lookAndFeel.setFilmStripImage(strip, strip.getHeight() / strip.getWidth());
    EXPECT_EQ(lookAndFeel.getNumFrames(), 54);

    // Both ends, the second frame and one from the middle, so that a shift by one or a wrong frame
    // height would be noticed.
    for (int k : {0, 1, 26, 53})
    {
        const auto name = LargeKnobStrip::resourceName(LargeKnobStrip::sourceFrameNumber(k));
        const auto source = EmbeddedResources::loadImage(name.toRawUTF8());
        ASSERT_TRUE(source.isValid()) << name;
        int differing = 0;
        // Every third pixel in both directions, 10,000 per frame. The colours must match exactly,
        // so stacking may neither resample nor blend.
        for (int y = 0; y < 300; y += 3)
            for (int x = 0; x < 300; x += 3)
                differing += strip.getPixelAt(x, k * 300 + y) != source.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "strip frame " << k << " against " << name;
    }
}

TEST(LargeKnobStrip, LeavesOutFramesThatDoNotLoad)
{
    // Every frame a plain colour of its own number; odd frame numbers are missing.
    std::map<juce::String, juce::Colour> requested;
    const auto loader = [&requested](const juce::String& name)
    {
        // Characters 1 to 3 of a name such as "_007_png" are the number, here 7. It becomes the
        // red value, and 128 still fits in a byte.
        const int number = name.substring(1, 4).getIntValue();
        const auto colour = juce::Colour((juce::uint8)number, (juce::uint8)0, (juce::uint8)0);
        // Noted before the missing frames are turned away, so the map ends up with every name
        // asked for. Its size of 54 therefore also shows that the names were all different.
        requested[name] = colour;
        if (number % 2 == 1)
            return juce::Image();
        juce::Image frame(juce::Image::ARGB, 4, 4, false);
        frame.clear(frame.getBounds(), colour);
        return frame;
    };
    const auto strip = LargeKnobStrip::build(loader);
    EXPECT_EQ(requested.size(), 54u);

    juce::Array<juce::Colour> expected;
    for (int n = 0; n < LargeKnobStrip::stripFrames; ++n)
        if (LargeKnobStrip::sourceFrameNumber(n) % 2 == 0)
            expected.add(requested[LargeKnobStrip::resourceName(LargeKnobStrip::sourceFrameNumber(n))]);
    ASSERT_GT(expected.size(), 0);
    ASSERT_EQ(strip.getWidth(), 4);
    // A missing frame leaves no gap: the strip gets shorter and later frames move up, so strip
    // position k is the k-th frame that loaded.
    ASSERT_EQ(strip.getHeight(), 4 * expected.size());
    for (int k = 0; k < expected.size(); ++k)
        EXPECT_EQ(strip.getPixelAt(2, k * 4 + 2), expected[k]) << k;

    // With nothing loaded the result is an invalid image, not an empty strip.
    EXPECT_FALSE(LargeKnobStrip::build([](const juce::String&) { return juce::Image(); }).isValid());
}

namespace
{
// Mean difference per channel of two pictures of the same size, 0 to 255.
double meanDifference(const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            sum += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                   std::abs(p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}
} // namespace

TEST(LargeKnobStrip, EachSharperFrameShowsTheSamePositionAsItsStripFrame)
{
    for (const int n : {0, 13, 27, 40, 53})
    {
        SCOPED_TRACE("strip frame " + juce::String(n));
        const auto sharper = EmbeddedResources::loadImage(LargeKnobStrip::sharperResourceName(n).toRawUTF8());
        const auto frame = EmbeddedResources::loadImage(
            LargeKnobStrip::resourceName(LargeKnobStrip::sourceFrameNumber(n)).toRawUTF8());
        // Half the strip away, wrapping round: frame 40 is set against (40 + 27) % 54 = 13.
        const auto farFrame = EmbeddedResources::loadImage(
            LargeKnobStrip::resourceName(LargeKnobStrip::sourceFrameNumber((n + 27) % 54)).toRawUTF8());
        ASSERT_TRUE(sharper.isValid() && frame.isValid() && farFrame.isValid());
        // Both pictures must have the same size before their pixels can be compared.
        const auto scaledDown =
            sharper.rescaled(frame.getWidth(), frame.getHeight(), juce::Graphics::highResamplingQuality);
        EXPECT_LT(meanDifference(scaledDown, frame), 3.0);
        // The fixed limit above would mean little if all positions looked alike. Here the far
        // frame has to differ more than three times as much, which ties the sharper picture to its
        // own position.
        EXPECT_GT(meanDifference(scaledDown, farFrame), 3.0 * meanDifference(scaledDown, frame));
    }
}
