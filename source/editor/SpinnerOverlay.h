#pragma once

#include "editor/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A turning square over a button while work runs in the background. Clicks pass through to the
// button underneath.
class SpinnerOverlay : public juce::Component, public juce::Timer
{
public:
    static constexpr int intervalMs = 50;
    static constexpr float step = 0.15f;

    SpinnerOverlay();

    // Covers the given bounds (in the parent's coordinates) and starts turning from 0.
    void showOver(juce::Rectangle<int> buttonBounds);
    void hide();

    void setPalette(const ThemePalette& newPalette);
    float getAngle() const { return angle; }

    void paint(juce::Graphics&) override;
    void timerCallback() override;

private:
    ThemePalette palette = ThemePalette::darkMode();
    float angle = 0.0f;
};
