/*
 * Draws the KIT label and tells a click from a drag: a drag takes its folder from kitProvider, a
 * click calls onClick.
 */
#include "editor/KitButton.h"

#include "editor/CustomFont.h"

KitButton::KitButton()
{
    setTooltip("Click to write every slice as a WAV file with an SFZ mapping into a folder; drag out to "
               "drop the kit into another program.");
}

void KitButton::paintFace(juce::Graphics& g, juce::Colour)
{
    g.setFont(
        CustomFont::getMonaspaceKrypton(juce::jmin(12.0f, (float)getHeight() * 0.4f), juce::Font::bold));
    g.drawFittedText("KIT", getLocalBounds().reduced(3), juce::Justification::centred, 1, 0.7f);
}

std::optional<juce::File> KitButton::fileToDrag(const juce::MouseEvent&)
{
    return kitProvider ? kitProvider() : juce::File();
}

void KitButton::released(const juce::MouseEvent& e, bool draggedOut)
{
    // A drag that handed out no file is still not a click, and neither is a release outside the
    // button.
    if (!draggedOut && !e.mouseWasDraggedSinceMouseDown() && getLocalBounds().contains(e.getPosition()) &&
        onClick)
        onClick();
}
