#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where the options panel goes when SETTINGS is on. The panel's own controls are not built yet; the
// area says so instead of showing an empty box.
class OptionsArea : public juce::Component
{
public:
    OptionsArea();

    void setColours(juce::Colour text, juce::Colour outline);
    void paint(juce::Graphics& g) override;

private:
    juce::Colour textColour = juce::Colours::white;
    juce::Colour outlineColour = juce::Colours::white;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OptionsArea)
};
