#pragma once

#include "editor/CustomFont.h"
#include "editor/FilmStripLookAndFeel.h"
#include "editor/MainKnobLookAndFeel.h"

// The window's look-and-feels, built from the embedded pictures: the standard and the
// centre-detented dial strips, and the large-knob strip whose look also draws the flat buttons.
// Missing pictures fall back to the standard strip (and that to JUCE's vector knob). Holds the
// embedded typefaces for the window's lifetime, so font look-ups never reload them.
class EditorLooks
{
public:
    EditorLooks();

    FilmStripLookAndFeel& standardKnob() noexcept { return standard; }
    FilmStripLookAndFeel& bipolarKnob() noexcept { return bipolar; }
    MainKnobLookAndFeel& mainKnob() noexcept { return main; }

    // The reroll button's up and down pictures (halves of one embedded image); null when missing.
    juce::Image rerollUpImage() const;
    juce::Image rerollDownImage() const;

    // Makes Monaspace Krypton the face of every text drawn without a font of its own.
    void installDefaultTypeface() const;

private:
    juce::SharedResourcePointer<CustomFont::MonaspaceTypefaceCache> fonts;
    FilmStripLookAndFeel standard, bipolar;
    MainKnobLookAndFeel main;
    juce::Image rerollImage;

    JUCE_DECLARE_NON_COPYABLE(EditorLooks)
};
