/*
 * Draws a framed key and turns a mouse drag on it into at most one desktop drag per press.
 * mouseDown opens the gesture, mouseDrag asks the subclass for a file until it gets one, and
 * mouseUp reports whether one was taken.
 */
#include "editor/DragOutButton.h"

DragOutButton::DragOutButton()
{
    // The `true` lets the drop target move the files instead of copying them.
    startExternalDrag = [](const juce::StringArray& files, juce::Component& source)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles(files, true, &source); };
}

void DragOutButton::paint(juce::Graphics& g)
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
    paintFace(g, ink);
}

void DragOutButton::mouseEnter(const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void DragOutButton::mouseExit(const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void DragOutButton::mouseDown(const juce::MouseEvent&)
{
    isPressed = true;
    // Cleared before pressed() runs, so the subclass hook starts within a fresh gesture.
    draggedThisGesture = false;
    pressed();
    repaint();
}

void DragOutButton::mouseUp(const juce::MouseEvent& e)
{
    isPressed = false;
    repaint();
    released(e, draggedThisGesture);
}

void DragOutButton::mouseDrag(const juce::MouseEvent& e)
{
    if (draggedThisGesture || !e.mouseWasDraggedSinceMouseDown())
        return;
    const auto file = fileToDrag(e);
    if (!file.has_value())
        return;
    // Set before the existence check, so a missing file also ends the asking for this gesture.
    draggedThisGesture = true;
    if (file->exists() && juce::DragAndDropContainer::findParentDragContainerFor(this) != nullptr &&
        startExternalDrag)
        startExternalDrag(juce::StringArray(file->getFullPathName()), *this);
    // The key stops looking pressed once the file is taken, without waiting for mouseUp.
    isPressed = false;
    repaint();
}
