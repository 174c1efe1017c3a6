#pragma once

#include <juce_graphics/juce_graphics.h>

// The window's colours. The editor always applies lightMode(); darkMode() is only what the views
// show until the editor hands them its palette.
struct ThemePalette
{
    bool isDark = true;
    juce::Colour background;
    juce::Colour text;
    juce::Colour outline;
    juce::Colour waveform;
    juce::Colour sliceMarker;
    juce::Colour playhead;
    juce::Colour hintText;
    juce::Colour controlFill;
    juce::Colour sliderTrack;
    juce::Colour sliderThumb;

    static ThemePalette darkMode();
    static ThemePalette lightMode();
};
