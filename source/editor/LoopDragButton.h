#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// LOOP: pressing it starts a render of the loop in the background; dragging it out of the window
// hands the rendered WAV file (with SHIFT held, its MIDI file) to the desktop's drag and drop as
// soon as the render is there, one file per gesture. A click without a drag steps the length
// through 1, 2, 4 and 8 bars.
class LoopDragButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    LoopDragButton();

    // Starts a render and returns its ticket (0: none started).
    std::function<int()> startRender;
    // The rendered file of a ticket; none while it renders or when it failed.
    std::function<juce::File(int ticket, bool midi)> renderedFile;
    std::function<void(int bars)> onBarsChanged;
    // JUCE's external file drag unless replaced (tests watch it here).
    std::function<void(const juce::StringArray& files, juce::Component& source)> startExternalDrag;

    void setBars(int bars);
    int getBars() const noexcept { return bars; }
    static int nextBars(int bars) noexcept;

    void paint(juce::Graphics&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;

private:
    int bars = 4;
    bool isHovered = false;
    bool isPressed = false;
    int ticket = 0;
    // Set once this gesture's drag started: later events of it drag nothing more.
    bool draggedThisGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoopDragButton)
};
