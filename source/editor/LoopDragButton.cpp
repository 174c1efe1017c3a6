/*
 * Starts a render on press, hands its file to a drag, and steps the bar count on a plain click.
 * pressed() keeps the ticket that fileToDrag() later passes to renderedFile, so the press has to
 * come first.
 */
#include "editor/LoopDragButton.h"

#include "editor/CustomFont.h"

LoopDragButton::LoopDragButton()
{
    setTooltip(
        "Drag out the loop as audio (with SHIFT: its notes as MIDI). Click to choose 1, 2, 4 or 8 bars.");
}

int LoopDragButton::nextBars(int current) noexcept
{
    // In-between values move up to the next step: 3 gives 4, 5 gives 8, and 8 wraps to 1.
    return current >= 8 ? 1 : (current >= 4 ? 8 : (current >= 2 ? 4 : 2));
}

void LoopDragButton::setBars(int count)
{
    // Limits the count to 1 to 8 but does not snap it to a step, and does not call onBarsChanged;
    // only a click does.
    bars = juce::jlimit(1, 8, count);
    repaint();
}

void LoopDragButton::paintFace(juce::Graphics& g, juce::Colour)
{
    auto area = getLocalBounds().reduced(2, 3);
    g.setFont(CustomFont::getMonaspaceKrypton(11.0f, juce::Font::bold));
    g.drawText("LOOP", area.removeFromTop(area.getHeight() / 2), juce::Justification::centredBottom, false);
    g.setFont(CustomFont::getMonaspaceKrypton(9.0f, juce::Font::plain));
    g.drawText(juce::String(bars) + (bars == 1 ? " BAR" : " BARS"), area, juce::Justification::centredTop,
               false);
}

void LoopDragButton::pressed()
{
    // The render starts at once, so it is usually there before the pointer leaves the button.
    ticket = startRender ? startRender() : 0;
}

void LoopDragButton::released(const juce::MouseEvent& e, bool)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    setBars(nextBars(bars));
    if (onBarsChanged)
        onBarsChanged(bars);
}

std::optional<juce::File> LoopDragButton::fileToDrag(const juce::MouseEvent& e)
{
    // Ticket 0 means the press started no render, so there is nothing to ask for.
    if (ticket == 0 || !renderedFile)
        return std::nullopt;
    // Not rendered yet: a later drag event of this gesture tries again; nothing waits.
    const auto file = renderedFile(ticket, e.mods.isShiftDown());
    if (!file.existsAsFile())
        return std::nullopt;
    return file;
}
