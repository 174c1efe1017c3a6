#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A small keyboard button: dragging it out of the window hands a freshly written MIDI file of the
// sequence to the desktop's drag and drop. One drag gesture asks for one file.
class MidiDragButton : public juce::Component
{
public:
    MidiDragButton();

    // Returns the file to drag; called once per drag gesture.
    std::function<juce::File()> fileProvider;

    // Starts the desktop drag of `files` from `source`; JUCE's external file drag unless replaced
    // (tests watch it here, as no drop target exists).
    std::function<void(const juce::StringArray& files, juce::Component& source)> startExternalDrag;

    void paint(juce::Graphics&) override;
    void resized() override {}
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;

private:
    bool isHovered = false;
    bool isPressed = false;
    // Set by the first drag event of a press: later events of the same gesture write nothing.
    bool exportedThisGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiDragButton)
};
