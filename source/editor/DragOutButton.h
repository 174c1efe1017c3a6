#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The toolbar's buttons that drag something out of the window (MIDI, KIT, LOOP): a framed key,
// darker while pressed and brighter under the mouse, whose drag hands one file or folder per
// gesture to the desktop's drag and drop. Each kind says what it shows and what it drags.
class DragOutButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    DragOutButton();

    // Starts the desktop drag of `files` from `source`; JUCE's external file drag unless replaced
    // (tests watch it here, as no drop target exists).
    std::function<void(const juce::StringArray& files, juce::Component& source)> startExternalDrag;

    void paint(juce::Graphics&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;

protected:
    // What the button shows inside its frame, in the frame's colour.
    virtual void paintFace(juce::Graphics& g, juce::Colour ink) = 0;
    // This gesture's file or folder to drag (one that does not exist drags nothing), or none while
    // it is not ready: a later drag event of the same gesture asks again.
    virtual std::optional<juce::File> fileToDrag(const juce::MouseEvent& e) = 0;
    virtual void pressed() {}
    // The button went up; `draggedOut` when this gesture took its file.
    virtual void released(const juce::MouseEvent& e, bool draggedOut) { juce::ignoreUnused(e, draggedOut); }

private:
    bool isHovered = false;
    bool isPressed = false;
    // Set once this gesture took its file: later drag events of it do nothing.
    bool draggedThisGesture = false;
};
