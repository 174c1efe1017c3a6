/*
 * Animates an outlined square while background work runs. showOver() places it and starts the
 * timer, each tick advances the angle and asks for a repaint, and hide() stops both the timer and
 * the display.
 */
#include "editor/SpinnerOverlay.h"

SpinnerOverlay::SpinnerOverlay()
{
    setInterceptsMouseClicks(false, false);
}

void SpinnerOverlay::showOver(juce::Rectangle<int> buttonBounds)
{
    setBounds(buttonBounds);
    angle = 0.0f;
    startTimer(intervalMs);
    setVisible(true);
    repaint();
}

void SpinnerOverlay::hide()
{
    stopTimer();
    setVisible(false);
}

void SpinnerOverlay::setPalette(const ThemePalette& newPalette)
{
    palette = newPalette;
    repaint();
}

void SpinnerOverlay::paint(juce::Graphics& g)
{
    const float width = (float)getWidth(), height = (float)getHeight();
    const float side = juce::jmin(width, height) * 0.5f;
    juce::Path square;
    square.addRectangle(-side * 0.5f, -side * 0.5f, side, side);
    // The square is built around the origin, so rotating before translating turns it about its own
    // centre.
    square.applyTransform(juce::AffineTransform::rotation(angle).translated(width * 0.5f, height * 0.5f));
    g.setColour(palette.isDark ? juce::Colours::white : juce::Colours::black);
    g.strokePath(square,
                 juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void SpinnerOverlay::timerCallback()
{
    constexpr float turn = juce::MathConstants<float>::twoPi;
    angle += step;
    // Subtracting a full turn keeps the remainder, so the motion stays even: after 42 steps 6.30
    // becomes about 0.017. One turn takes about 2.1 seconds.
    if (angle > turn)
        angle -= turn;
    repaint();
}
