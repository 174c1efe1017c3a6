#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The KIT button beside the MIDI button, drawn in the same way: a click asks for a folder to write
// the slices into as a sampler kit; dragging out of it hands a freshly written kit folder to the
// desktop's drag and drop. One drag gesture writes one kit, however many drag events it brings.
class KitButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    KitButton();

    // A click that was not a drag.
    std::function<void()> onClick;
    // Writes the kit for a drag and returns its folder (which does not exist when nothing was written).
    std::function<juce::File()> kitProvider;
    // Starts the desktop drag of `files` from `source`; JUCE's external file drag unless replaced.
    std::function<void(const juce::StringArray& files, juce::Component& source)> startExternalDrag;

    void paint(juce::Graphics&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;

private:
    bool isHovered = false;
    bool isPressed = false;
    bool draggedThisGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KitButton)
};
