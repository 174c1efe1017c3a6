#include "editor/LoopDragButton.h"

#include "editor/CustomFont.h"

LoopDragButton::LoopDragButton()
{
    startExternalDrag = [](const juce::StringArray& files, juce::Component& source)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles(files, true, &source); };
    setTooltip(
        "Drag out the loop as audio (with SHIFT: its notes as MIDI). Click to choose 1, 2, 4 or 8 bars.");
}

int LoopDragButton::nextBars(int current) noexcept
{
    return current >= 8 ? 1 : (current >= 4 ? 8 : (current >= 2 ? 4 : 2));
}

void LoopDragButton::setBars(int count)
{
    bars = juce::jlimit(1, 8, count);
    repaint();
}

void LoopDragButton::paint(juce::Graphics& g)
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

    auto area = getLocalBounds().reduced(2, 3);
    g.setFont(CustomFont::getMonaspaceKrypton(11.0f, juce::Font::bold));
    g.drawText("LOOP", area.removeFromTop(area.getHeight() / 2), juce::Justification::centredBottom, false);
    g.setFont(CustomFont::getMonaspaceKrypton(9.0f, juce::Font::plain));
    g.drawText(juce::String(bars) + (bars == 1 ? " BAR" : " BARS"), area, juce::Justification::centredTop,
               false);
}

void LoopDragButton::mouseEnter(const juce::MouseEvent&)
{
    isHovered = true;
    repaint();
}

void LoopDragButton::mouseExit(const juce::MouseEvent&)
{
    isHovered = false;
    repaint();
}

void LoopDragButton::mouseDown(const juce::MouseEvent&)
{
    isPressed = true;
    draggedThisGesture = false;
    // The render starts at once, so it is usually there before the pointer leaves the button.
    ticket = startRender ? startRender() : 0;
    repaint();
}

void LoopDragButton::mouseUp(const juce::MouseEvent& e)
{
    isPressed = false;
    if (!e.mouseWasDraggedSinceMouseDown())
    {
        setBars(nextBars(bars));
        if (onBarsChanged)
            onBarsChanged(bars);
    }
    repaint();
}

void LoopDragButton::mouseDrag(const juce::MouseEvent& e)
{
    if (draggedThisGesture || ticket == 0 || !e.mouseWasDraggedSinceMouseDown() || !renderedFile)
        return;
    // Not rendered yet: a later drag event of this gesture tries again; nothing waits.
    const auto file = renderedFile(ticket, e.mods.isShiftDown());
    if (!file.existsAsFile())
        return;
    draggedThisGesture = true;
    if (juce::DragAndDropContainer::findParentDragContainerFor(this) != nullptr && startExternalDrag)
        startExternalDrag(juce::StringArray(file.getFullPathName()), *this);
    isPressed = false;
    repaint();
}
