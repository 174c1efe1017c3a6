/*
 * Checks the pictures and fonts built into the binary against what the drawing code relies on:
 * names, pixel sizes, an alpha channel and the exact number of entries. A picture added, dropped
 * or exported at another size shows up here.
 */
#include "editor/EmbeddedResources.h"
#include "editor/LargeKnobStrip.h"

#include <gtest/gtest.h>

#include <vector>

TEST(EmbeddedResources, ImagesHaveTheSizesTheWindowExpects)
{
    struct Case
    {
        juce::String name;
        int width, height;
    };
    // Both knob strips hold 31 square frames one above the other: 2976 / 96 = 31.
    std::vector<Case> cases{
        {"knob_default_png", 96, 2976}, {"knob_bipolar_png", 96, 2976}, {"EurorackButton_Black_png", 24, 48}};
    // Frame numbers start at 1 and are padded to three digits, giving "_001_png" to "_128_png".
    for (int frame = 1; frame <= 128; ++frame)
        cases.push_back({"_" + juce::String(frame).paddedLeft('0', 3) + "_png", 300, 300});
    // The sharper pictures for scaled displays, under the names the window asks for.
    cases.push_back({"knob_default_2x_png", 192, 5952});
    // Twice the size in both directions, so the frame count stays 5952 / 192 = 31.
    cases.push_back({"knob_bipolar_2x_png", 192, 5952});
    for (int frame = 0; frame < LargeKnobStrip::stripFrames; ++frame)
        cases.push_back({LargeKnobStrip::sharperResourceName(frame), LargeKnobStrip::sharperFrameSize,
                         LargeKnobStrip::sharperFrameSize});

    for (const auto& c : cases)
    {
        const auto image = EmbeddedResources::loadImage(c.name.toRawUTF8());
        ASSERT_TRUE(image.isValid()) << c.name;
        EXPECT_EQ(image.getWidth(), c.width) << c.name;
        EXPECT_EQ(image.getHeight(), c.height) << c.name;
        EXPECT_TRUE(image.hasAlphaChannel()) << c.name;
    }
    EXPECT_FALSE(EmbeddedResources::loadImage("_000_png").isValid());
    // A name that exists but holds a font must also give an invalid image, just like the unknown
    // name above.
    EXPECT_FALSE(EmbeddedResources::loadImage("TitleFont_ttf").isValid());
}

TEST(EmbeddedResources, HoldOnlyTheFontsAndPictures)
{
    const auto names = EmbeddedResources::names();
    for (const auto* font : {"TitleFont_ttf", "MonaspaceKryptonFrozenRegular_ttf",
                             "MonaspaceKryptonFrozenBold_ttf", "MonaspaceKryptonFrozenItalic_ttf"})
        EXPECT_TRUE(names.contains(font)) << font;

    // 4 fonts, 2 strips, 128 frames and the button, and the sharper 2 strips and 54 frames; the
    // README and licence texts stay out.
    EXPECT_EQ(names.size(), 135 + 2 + 54) << names.joinIntoString(" ");
    for (const auto& name : names)
    {
        EXPECT_FALSE(name.endsWith("_txt") || name.startsWith("README")) << name;
        // Every listed name must also lead to data.
        EXPECT_FALSE(EmbeddedResources::find(name.toRawUTF8()).isEmpty()) << name;
    }
}
