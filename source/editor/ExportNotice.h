#pragma once

#include "editor/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One line over the bottom of the waveform that tells how an export went (a kit written, or why
// an export failed), then fades away. Clicks pass through to the waveform underneath.
class ExportNotice : public juce::Component, private juce::Timer
{
public:
    explicit ExportNotice(int holdMs = 5000, int fadeMs = 1000);

    void show(const juce::String& message);
    const juce::String& getMessage() const noexcept { return message; }
    // Fully shown, fading (between 0 and 1), or 0 once gone.
    float getOpacity() const noexcept { return isVisible() ? opacity : 0.0f; }

    void setPalette(const ThemePalette& newPalette);
    void paint(juce::Graphics&) override;

private:
    void timerCallback() override;

    static constexpr int tickMs = 40;
    const int holdMs, fadeMs;
    ThemePalette palette = ThemePalette::darkMode();
    juce::String message;
    juce::uint32 shownAt = 0;
    float opacity = 1.0f;
};
