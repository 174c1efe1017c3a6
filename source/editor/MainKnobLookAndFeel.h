#pragma once

#include "editor/FilmStripLookAndFeel.h"

// The large knobs and the text buttons: flat rounded buttons and labels in the title face.
class MainKnobLookAndFeel : public FilmStripLookAndFeel
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& background,
                              bool highlighted, bool down) override;
    juce::Font getLabelFont(juce::Label&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;
};
