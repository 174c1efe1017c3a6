/*
 * Draws a small piano keyboard scaled to the button and gives a drag the file from fileProvider,
 * or an empty File when none is set.
 */
#include "editor/MidiDragButton.h"

void MidiDragButton::paintFace(juce::Graphics& g, juce::Colour)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    // Three white keys and the two black keys between them.
    const juce::Rectangle<float> keys(w / 4.0f, h / 4.0f, w / 2.0f, h / 2.0f);
    const float key = keys.getWidth() / 3.0f;
    for (int i = 0; i < 3; ++i)
        g.drawRect(keys.getX() + (float)i * key, keys.getY(), key, keys.getHeight(), 1.0f);
    // Each black key is centred on a border between white keys: 0.7 + 0.6 / 2 = 1.0.
    for (const float offset : {0.7f, 1.7f})
        g.fillRect(keys.getX() + offset * key, keys.getY(), 0.6f * key, 0.6f * keys.getHeight());
}

std::optional<juce::File> MidiDragButton::fileToDrag(const juce::MouseEvent&)
{
    return fileProvider ? fileProvider() : juce::File();
}
