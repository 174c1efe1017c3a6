#pragma once

#include "editor/DragOutButton.h"

// A small keyboard button: dragging it out of the window hands a freshly written MIDI file of the
// sequence to the desktop's drag and drop. One drag gesture asks for one file.
class MidiDragButton : public DragOutButton
{
public:
    MidiDragButton() = default;

    // Returns the file to drag; called once per drag gesture.
    std::function<juce::File()> fileProvider;

    void resized() override {}

private:
    void paintFace(juce::Graphics& g, juce::Colour ink) override;
    std::optional<juce::File> fileToDrag(const juce::MouseEvent&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiDragButton)
};
