/*
 * Tests how a knob is drawn from a vertical strip of frames, using strips whose frames are plain
 * colours. The knob is drawn into an off-screen image and a pixel read back tells which frame was
 * used, where it landed and whether it came from the strip or from the sharper frames. The strip
 * must be set before drawing; without one the vector knob appears instead.
 */
#include "editor/FilmStripLookAndFeel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Frame k of the strip is filled with a colour of its own, so a drawn knob tells which frame it is.
juce::Colour frameColour(int k)
{
    // Neighbouring frames differ by 8 in red and green. Frame 30 gives 240, and from frame 32 on
    // the byte would wrap and colours would repeat.
    return juce::Colour((juce::uint8)(k * 8), (juce::uint8)(255 - k * 8), (juce::uint8)100);
}

juce::Image numberedStrip(int frames, int side)
{
    juce::Image strip(juce::Image::ARGB, side, side * frames, true);
    juce::Graphics g(strip);
    for (int k = 0; k < frames; ++k)
    {
        g.setColour(frameColour(k));
        g.fillRect(0, k * side, side, side);
    }
    return strip;
}

// A knob of width x height points drawn on a screen of `scale` pixels per point.
juce::Image drawKnob(FilmStripLookAndFeel& lookAndFeel, int width, int height, float sliderPos, int scale = 1)
{
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    juce::Image image(juce::Image::ARGB, width * scale, height * scale, true);
    juce::Graphics g(image);
    // Drawing stays in points while the image has more pixels, as on a scaled display: 8 points at
    // scale 2 cover 16 pixels. The look and feel has to notice the scale from the graphics
    // context.
    g.addTransform(juce::AffineTransform::scale((float)scale));
    // The position is passed in directly, so the slider's own value does not matter.
    lookAndFeel.drawRotarySlider(g, 0, 0, width, height, sliderPos, 0.0f, 5.0f, slider);
    return image;
}

// The sharper frames are told apart from the strip's by colour.
juce::Colour sharperColour(int k)
{
    return juce::Colour((juce::uint8)100, (juce::uint8)(k * 8), (juce::uint8)(255 - k * 8));
}
} // namespace

TEST(FilmStripLookAndFeel, WorksOutFramesFromTheStrip)
{
    struct Case
    {
        int width, height, framesGiven, frames, frameHeight;
    };
    // A count of zero or less means the frames are taken as square, so the count is height /
    // width, as in 16200 / 300 = 54. A positive count is used as given and the frame height is
    // height / count rounded down: 100 / 3 = 33.
    const Case cases[] = {
        {96, 2976, 31, 31, 96},   // the standard strips
        {96, 2976, 0, 31, 96},    // square frames when no count is given
        {300, 16200, 0, 54, 300}, // the assembled large-knob strip
        {96, 2976, -3, 31, 96},
        {96, 100, 3, 3, 33}, // a height that does not divide keeps the integer frame height
        {0, 0, 0, 0, 0},     // no image at all
    };
    for (const auto& c : cases)
    {
        FilmStripLookAndFeel lookAndFeel;
        const juce::Image strip =
            c.width > 0 ? juce::Image(juce::Image::ARGB, c.width, c.height, true) : juce::Image();
        lookAndFeel.setFilmStripImage(strip, c.framesGiven);
        EXPECT_EQ(lookAndFeel.getNumFrames(), c.frames)
            << c.width << " x " << c.height << ", " << c.framesGiven;
        EXPECT_EQ(lookAndFeel.getFrameHeight(), c.frameHeight) << c.width << " x " << c.height;
    }
}

TEST(FilmStripLookAndFeel, ShowsTheFrameOfTheSliderPosition)
{
    struct Case
    {
        float sliderPos;
        int frame;
    };
    // The frame is the position times 30, rounded down and limited to the strip: 0.999 gives 29.97
    // and so frame 29, while 1.5 and -0.2 stay at the ends. The 1/30 row would slip to frame 0 if
    // rounding left the product just below 1.
    const Case cases[] = {
        {0.0f, 0}, {1.0f, 30}, {0.5f, 15}, {0.999f, 29}, {1.0f / 30.0f, 1}, {1.5f, 30}, {-0.2f, 0},
    };
    FilmStripLookAndFeel lookAndFeel;
    lookAndFeel.setFilmStripImage(numberedStrip(31, 8), 31);
    for (const auto& c : cases)
    {
        const auto image = drawKnob(lookAndFeel, 40, 40, c.sliderPos);
        // The centre is read because scaling 8 pixels up to 40 may blend colours near the edges.
        EXPECT_EQ(image.getPixelAt(20, 20), frameColour(c.frame)) << "at " << c.sliderPos;
    }
}

TEST(FilmStripLookAndFeel, DrawsASquareKnobCentredInAWideArea)
{
    FilmStripLookAndFeel lookAndFeel;
    lookAndFeel.setFilmStripImage(numberedStrip(31, 10), 31);
    const auto image = drawKnob(lookAndFeel, 200, 100, 1.0f);

    for (int y : {1, 50, 98})
    {
        // The square is 100 wide and centred, from x 50 to 150. The points stay 2 or 3 pixels off
        // those borders, where smoothing could give mixed colours.
        for (int x : {52, 100, 147})
            EXPECT_EQ(image.getPixelAt(x, y), frameColour(30)) << x << ", " << y;
        for (int x : {0, 47, 153, 199})
            EXPECT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << ", " << y;
    }
}

TEST(FilmStripLookAndFeel, FallsBackToTheVectorKnobWithoutAStrip)
{
    FilmStripLookAndFeel lookAndFeel;
    // The frame count given here must not matter when there is no image to take frames from.
    lookAndFeel.setFilmStripImage({}, 31);
    const auto image = drawKnob(lookAndFeel, 60, 60, 0.5f);

    int drawn = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            drawn += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    // Asks only that something substantial was drawn, a little over 200 of 3600 pixels, and leaves
    // the knob's look open.
    EXPECT_GT(drawn, 200);
}

TEST(FilmStripLookAndFeel, TakesSharperFramesOnlyWhereTheKnobHasMorePixelsThanTheStrip)
{
    struct Case
    {
        const char* name;
        int side, scale, sharperSide;
        bool sharper;
    };
    // What counts is side times scale against the strip's 8 pixel frames. 8 x 2 = 16 and 12 x 1 =
    // 12 call for sharper frames, 4 x 2 = 8 does not. Even then the sharper picture must exist and
    // be larger than 8, otherwise the strip is used.
    const Case cases[] = {
        {"as large as the strip's frames", 8, 1, 16, false},
        {"a scaled screen doubles its pixels", 8, 2, 16, true},
        {"half the size on a scaled screen", 4, 2, 16, false},
        {"larger than the strip on a plain screen", 12, 1, 16, true},
        {"sharper frames no larger than the strip's", 8, 2, 8, false},
        {"sharper frames missing", 8, 2, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FilmStripLookAndFeel lookAndFeel;
        lookAndFeel.setFilmStripImage(numberedStrip(31, 8), 31);
        std::vector<int> asked;
        lookAndFeel.setSharperFrames(
            [&asked, &c](int frame)
            {
                asked.push_back(frame);
                if (c.sharperSide <= 0)
                    return juce::Image();
                juce::Image image(juce::Image::ARGB, c.sharperSide, c.sharperSide, true);
                image.clear(image.getBounds(), sharperColour(frame));
                return image;
            },
            31);

        const auto image = drawKnob(lookAndFeel, c.side, c.side, 0.5f, c.scale);
        const auto centre = image.getPixelAt(image.getWidth() / 2, image.getHeight() / 2);
        EXPECT_EQ(centre, c.sharper ? sharperColour(15) : frameColour(15));
        if (c.sharper)
        {
            // Exactly one request, for the frame on show: the sharper pictures are loaded one at a
            // time when needed, not all 31 together. The other rows leave the requests unchecked,
            // since a missing or small picture can only be found out by asking for it.
            EXPECT_EQ(asked, std::vector<int>{15});
        }
    }
}
