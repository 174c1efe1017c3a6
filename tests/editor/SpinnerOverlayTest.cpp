/*
 * Drives a spinner by hand instead of by its timer: timerCallback is called directly, so the angle
 * after each tick is predictable. Painting goes to an in-memory image whose pixels are then read
 * back. The last test places the spinner over a button and asks the parent which component a click
 * would reach.
 */
#include "editor/SpinnerOverlay.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SpinnerOverlay, AngleTurnsAndWrapsWithinOneTurn)
{
    constexpr float turn = juce::MathConstants<float>::twoPi;
    SpinnerOverlay spinner;
    int wraps = 0;
    for (int tick = 0; tick < 500; ++tick)
    {
        const float before = spinner.getAngle();
        spinner.timerCallback();
        const float after = spinner.getAngle();
        ASSERT_GE(after, 0.0f) << tick;
        ASSERT_LE(after, turn) << tick;
        // A step past a full turn keeps its remainder: 6.15 plus 0.15 is 6.30, which becomes about
        // 0.017, not 0.
        const float expected = before + SpinnerOverlay::step > turn ? before + SpinnerOverlay::step - turn
                                                                    : before + SpinnerOverlay::step;
        ASSERT_NEAR(after, expected, 1.0e-4f) << tick;
        wraps += after < before ? 1 : 0;
    }
    // 500 ticks of 0.15 rad are nearly twelve turns.
    EXPECT_EQ(wraps, (int)(500 * SpinnerOverlay::step / turn));
}

TEST(SpinnerOverlay, DrawsAStrokedSquareInThePaletteInk)
{
    struct Case
    {
        ThemePalette palette;
        juce::Colour ink;
    };
    const Case cases[] = {{ThemePalette::lightMode(), juce::Colours::black},
                          {ThemePalette::darkMode(), juce::Colours::white}};
    for (const auto& c : cases)
    {
        SpinnerOverlay spinner;
        spinner.setPalette(c.palette);
        spinner.setSize(70, 40); // side 20, centred at (35, 20)
        juce::Image image(juce::Image::ARGB, 70, 40, true);
        {
            juce::Graphics g(image);
            spinner.paint(g);
        }
        // The square spans x 25 to 45 and y 10 to 30, so these pixels lie just inside the middle
        // of each side.
        for (const auto& edge : {juce::Point<int>(25, 20), juce::Point<int>(44, 20), juce::Point<int>(35, 10),
                                 juce::Point<int>(35, 29)})
            EXPECT_EQ(image.getPixelAt(edge.x, edge.y), c.ink) << edge.toString();
        // The transparent centre tells an outline from a filled square.
        for (const auto& away : {juce::Point<int>(35, 20), juce::Point<int>(5, 20), juce::Point<int>(35, 2)})
            EXPECT_EQ(image.getPixelAt(away.x, away.y).getAlpha(), 0) << away.toString();
    }
}

TEST(SpinnerOverlay, CoversAButtonWithoutTakingItsClicks)
{
    juce::Component parent;
    parent.setBounds(0, 0, 200, 100);
    parent.setVisible(true);
    juce::TextButton button("AUTO");
    SpinnerOverlay spinner;
    parent.addAndMakeVisible(button);
    parent.addChildComponent(spinner);
    button.setBounds(20, 30, 70, 35);

    // This tick makes the angle non-zero, so the 0 expected below shows that showOver resets it.
    spinner.timerCallback();
    spinner.showOver(button.getBounds());
    EXPECT_TRUE(spinner.isVisible());
    EXPECT_TRUE(spinner.isTimerRunning());
    EXPECT_EQ(spinner.getBounds(), button.getBounds());
    EXPECT_EQ(spinner.getAngle(), 0.0f);
    // The spinner was added last and lies above the button, yet the hit must find the button.
    EXPECT_EQ(parent.getComponentAt(juce::Point<int>(55, 47)), &button);

    spinner.hide();
    EXPECT_FALSE(spinner.isVisible());
    EXPECT_FALSE(spinner.isTimerRunning());
}
