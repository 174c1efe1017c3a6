/*
 * Supplies the two complete colour sets that the views draw with. Both functions must fill each
 * colour, since a default juce::Colour is transparent black and would draw nothing.
 */
#include "editor/ThemePalette.h"

ThemePalette ThemePalette::darkMode()
{
    ThemePalette p;
    p.isDark = true;
    p.background = juce::Colour(0xff000000);
    p.text = juce::Colour(0xffffffff);
    p.outline = juce::Colour(0xffffffff);
    p.waveform = juce::Colour(0xff808080);
    p.sliceMarker = juce::Colour(0xffffffff);
    p.playhead = juce::Colour(0xffffffff);
    p.hintText = juce::Colour(0xff3a3a3a);
    p.controlFill = juce::Colour(0xff1a1a1a);
    p.sliderTrack = juce::Colour(0xffffffff);
    p.sliderThumb = juce::Colour(0xffffffff);
    return p;
}

ThemePalette ThemePalette::lightMode()
{
    const juce::Colour cream(0xfffdf4b2);
    ThemePalette p;
    // This flag makes WaveformDisplay darken its highlights and SpinnerOverlay draw in black,
    // whatever the background colour is.
    p.isDark = false;
    p.background = juce::Colour(0xff1d2025);
    p.text = cream;
    p.outline = cream;
    p.waveform = cream;
    p.sliceMarker = juce::Colour(0xff5b5c44);
    p.playhead = cream;
    p.hintText = cream;
    // The cream colour at alpha 0x22, about 13 percent, so the background shows through.
    p.controlFill = juce::Colour(0x22fdf4b2);
    p.sliderTrack = cream;
    p.sliderThumb = cream;
    return p;
}
