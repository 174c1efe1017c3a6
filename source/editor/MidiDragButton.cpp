/*
 * Draws a small keyboard button and turns a drag on it into a desktop file drag. mouseDown arms
 * the gesture, the first real mouseDrag asks fileProvider for a file and passes it to
 * startExternalDrag, and the hover and press flags only steer the fill colour.
 */
#include "editor/MidiDragButton.h"

MidiDragButton::MidiDragButton()
{
    // The true allows the drop target to move the file instead of copying it.
    startExternalDrag = [](const juce::StringArray& files, juce::Component& source)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles(files, true, &source); };
}

void MidiDragButton::paint(juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();

    auto fill = findColour(juce::TextButton::buttonColourId);
    if (isPressed)
        fill = fill.darker(0.3f);
    else if (isHovered)
        fill = fill.brighter(0.2f);
    g.setColour(fill);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);

    const auto ink = findColour(juce::TextButton::textColourOffId);
    g.setColour(ink);
    g.drawRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 1.5f);

    // Three white keys and the two black keys between them.
    const juce::Rectangle<float> keys(w / 4.0f, h / 4.0f, w / 2.0f, h / 2.0f);
    const float key = keys.getWidth() / 3.0f;
    for (int i = 0; i < 3; ++i)
        g.drawRect(keys.getX() + (float)i * key, keys.getY(), key, keys.getHeight(), 1.0f);
    // Each black key is 0.6 of a white key wide and centred on a boundary: the first runs from 0.7
    // to 1.3, around 1.0.
    for (const float offset : {0.7f, 1.7f})
        g.fillRect(keys.getX() + offset * key, keys.getY(), 0.6f * key, 0.6f * keys.getHeight());
}

void MidiDragButton::mouseEnter(const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void MidiDragButton::mouseExit(const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void MidiDragButton::mouseDown(const juce::MouseEvent&)
{
    isPressed = true;
    exportedThisGesture = false;
    repaint();
}

void MidiDragButton::mouseUp(const juce::MouseEvent&)
{
    isPressed = false;
    repaint();
}

void MidiDragButton::mouseDrag(const juce::MouseEvent& e)
{
    if (exportedThisGesture || !e.mouseWasDraggedSinceMouseDown())
        return;
    // Set before the provider is called, so a missing file is not asked for again until the next
    // press.
    exportedThisGesture = true;

    if (fileProvider)
    {
        const auto file = fileProvider();
        if (file.existsAsFile() && juce::DragAndDropContainer::findParentDragContainerFor(this) != nullptr &&
            startExternalDrag)
            startExternalDrag(juce::StringArray(file.getFullPathName()), *this);
    }
    // The desktop drag can swallow the mouse release, so the pressed look is cleared here without
    // waiting for mouseUp.
    isPressed = false;
    repaint();
}
