/*
 * Draws a half-strength outline and a centred notice of at most two lines, and asks for a repaint
 * when setColours changes its colours.
 */
#include "editor/OptionsArea.h"

OptionsArea::OptionsArea()
{
    setComponentID("options");
}

void OptionsArea::setColours(juce::Colour text, juce::Colour outline)
{
    textColour = text;
    outlineColour = outline;
    repaint();
}

void OptionsArea::paint(juce::Graphics& g)
{
    g.setColour(outlineColour.withMultipliedAlpha(0.5f));
    g.drawRect(getLocalBounds(), 1);
    g.setColour(textColour);
    g.drawFittedText("SETTINGS ARE NOT AVAILABLE IN THIS VERSION YET", getLocalBounds().reduced(10),
                     juce::Justification::centred, 2);
}
