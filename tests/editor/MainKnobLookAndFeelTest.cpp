/*
 * Checks two things the look-and-feel produces: the pixels of a button background and the label
 * made for a slider's value. The first test paints into an off-screen image and samples single
 * pixels, comparing them with colours worked out by the helpers here rather than with a stored
 * picture. The second test needs no painting, since it reads colours and fonts straight from the
 * returned label.
 */
#include "editor/MainKnobLookAndFeel.h"
#include "editor/CustomFont.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Moves a channel towards white by shrinking its distance from 255 by 1.2, then truncates. For
// 0x40 (64) the distance 191 becomes 159.17, giving 95; 0x80 gives 149 and 0xc0 gives 202.
juce::uint8 brightened(juce::uint8 channel)
{
    return (juce::uint8)(255.0f - (255.0f - (float)channel) / 1.2f);
}

// Sums the colour channels and ignores alpha, so a half-transparent fill can be compared with its
// outline on the same scale.
float brightness(juce::Colour colour)
{
    return (float)(colour.getRed() + colour.getGreen() + colour.getBlue());
}

// Colour channels may differ by 2 and alpha by 1, which leaves room for 8-bit rounding when a
// half-transparent colour is stored in the image and read back.
void expectNear(juce::Colour actual, juce::Colour expected, const char* what)
{
    EXPECT_NEAR(actual.getRed(), expected.getRed(), 2) << what;
    EXPECT_NEAR(actual.getGreen(), expected.getGreen(), 2) << what;
    EXPECT_NEAR(actual.getBlue(), expected.getBlue(), 2) << what;
    EXPECT_NEAR(actual.getAlpha(), expected.getAlpha(), 1) << what;
}
} // namespace

TEST(MainKnobLookAndFeel, FillsButtonsByStateWithABlackRoundedOutline)
{
    const juce::Colour background(0xff4080c0);
    const juce::Colour lit(brightened(0x40), brightened(0x80), brightened(0xc0), (juce::uint8)255);
    struct Case
    {
        const char* name;
        bool enabled, highlighted, down;
        juce::Colour fill;
    };
    const Case cases[] = {
        {"enabled", true, false, false, background},
        {"disabled", false, false, false, background.withAlpha((juce::uint8)128)},
        {"highlighted", true, true, false, lit},
        {"down", true, false, true, lit},
        {"disabled and down", false, false, true, lit.withAlpha((juce::uint8)128)},
    };

    MainKnobLookAndFeel lookAndFeel;
    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setBounds(0, 0, 40, 20);
        button.setEnabled(c.enabled);
        // The image starts fully transparent, so any alpha read later was painted by the button.
        juce::Image image(juce::Image::ARGB, 40, 20, true);
        {
            // The inner scope ends the drawing context before the pixels are read.
            juce::Graphics g(image);
            lookAndFeel.drawButtonBackground(g, button, background, c.highlighted, c.down);
        }
        const auto centre = image.getPixelAt(20, 10);
        expectNear(centre, c.fill, c.name);
        // Half of the black outline falls inside the edge pixels; the rounded corner stays clear.
        for (const auto& edge : {image.getPixelAt(20, 0), image.getPixelAt(0, 10), image.getPixelAt(39, 10)})
        {
            EXPECT_LT(brightness(edge), brightness(centre) * 0.75f) << c.name;
            EXPECT_GE(edge.getAlpha() + 2, centre.getAlpha()) << c.name;
        }
        // The bound follows the fill: for a disabled button with alpha 128, the corner must stay
        // below 64.
        EXPECT_LT(image.getPixelAt(0, 0).getAlpha(), centre.getAlpha() / 2) << c.name;
    }
}

TEST(MainKnobLookAndFeel, SliderTextBoxesTakeTheSliderColoursAndTheTitleFace)
{
    MainKnobLookAndFeel lookAndFeel;
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xff112233));
    slider.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(0x80445566));
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    // The caller owns the returned label, so it is held in a unique_ptr and freed when the test
    // ends.
    std::unique_ptr<juce::Label> box(lookAndFeel.createSliderTextBox(slider));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->findColour(juce::Label::textColourId), juce::Colour(0xff112233));
    EXPECT_EQ(box->findColour(juce::Label::textWhenEditingColourId), juce::Colour(0xff112233));
    EXPECT_EQ(box->findColour(juce::Label::backgroundColourId), juce::Colour(0x80445566));
    EXPECT_EQ(box->findColour(juce::Label::outlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ(box->getFont().getTypefaceName(), CustomFont::getPaintCans(18.0f).getTypefaceName());
    EXPECT_FLOAT_EQ(box->getFont().getHeight(), 18.0f);
    EXPECT_EQ(lookAndFeel.getLabelFont(*box).getTypefaceName(), "PaintCans");
}
