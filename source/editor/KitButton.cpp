#include "editor/KitButton.h"

#include "editor/CustomFont.h"

KitButton::KitButton()
{
    setTooltip("Click to write every slice as a WAV file with an SFZ mapping into a folder; drag out to "
               "drop the kit into another program.");
    startExternalDrag = [](const juce::StringArray& files, juce::Component& source)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles(files, true, &source); };
}

void KitButton::paint(juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();

    // As the MIDI button: darker while pressed, brighter under the mouse.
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
    g.setFont(CustomFont::getMonaspaceKrypton(juce::jmin(12.0f, h * 0.4f), juce::Font::bold));
    g.drawFittedText("KIT", getLocalBounds().reduced(3), juce::Justification::centred, 1, 0.7f);
}

void KitButton::mouseEnter(const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void KitButton::mouseExit(const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void KitButton::mouseDown(const juce::MouseEvent&)
{
    isPressed = true;
    draggedThisGesture = false;
    repaint();
}

void KitButton::mouseUp(const juce::MouseEvent& e)
{
    const bool clicked = isPressed && !draggedThisGesture && !e.mouseWasDraggedSinceMouseDown() &&
                         getLocalBounds().contains(e.getPosition());
    isPressed = false;
    repaint();
    if (clicked && onClick)
        onClick();
}

void KitButton::mouseDrag(const juce::MouseEvent& e)
{
    if (draggedThisGesture || !e.mouseWasDraggedSinceMouseDown())
        return;
    draggedThisGesture = true;
    isPressed = false;
    repaint();

    if (kitProvider)
    {
        const auto folder = kitProvider();
        if (folder.isDirectory() && juce::DragAndDropContainer::findParentDragContainerFor(this) != nullptr &&
            startExternalDrag)
            startExternalDrag(juce::StringArray(folder.getFullPathName()), *this);
    }
}
