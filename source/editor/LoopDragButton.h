#pragma once

#include "editor/DragOutButton.h"

// LOOP: pressing it starts a render of the loop in the background; dragging it out of the window
// hands the rendered WAV file (with SHIFT held, its MIDI file) to the desktop's drag and drop as
// soon as the render is there, one file per gesture. A click without a drag steps the length
// through 1, 2, 4 and 8 bars.
class LoopDragButton : public DragOutButton
{
public:
    LoopDragButton();

    // Starts a render and returns its ticket (0: none started).
    std::function<int()> startRender;
    // The rendered file of a ticket; none while it renders or when it failed.
    std::function<juce::File(int ticket, bool midi)> renderedFile;
    std::function<void(int bars)> onBarsChanged;

    void setBars(int bars);
    int getBars() const noexcept { return bars; }
    static int nextBars(int bars) noexcept;

private:
    void paintFace(juce::Graphics& g, juce::Colour ink) override;
    std::optional<juce::File> fileToDrag(const juce::MouseEvent& e) override;
    void pressed() override;
    void released(const juce::MouseEvent& e, bool draggedOut) override;

    int bars = 4;
    int ticket = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LoopDragButton)
};
