#pragma once

#include "editor/DragOutButton.h"

// The KIT button beside the MIDI button: a click asks for a folder to write the slices into as a
// sampler kit; dragging out of it hands a freshly written kit folder to the desktop's drag and drop.
// One drag gesture writes one kit, however many drag events it brings.
class KitButton : public DragOutButton
{
public:
    KitButton();

    // A click that was not a drag.
    std::function<void()> onClick;
    // Writes the kit for a drag and returns its folder (which does not exist when nothing was written).
    std::function<juce::File()> kitProvider;

private:
    void paintFace(juce::Graphics& g, juce::Colour ink) override;
    std::optional<juce::File> fileToDrag(const juce::MouseEvent&) override;
    void released(const juce::MouseEvent& e, bool draggedOut) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KitButton)
};
