#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Set-up shared by the window's controls of one kind.
namespace ControlSetup
{
// A rotary dial drawn by `knobLook` (null keeps the default), its value in an editable box below it,
// and its caption.
void setupDial(juce::Slider& slider, juce::Label& caption, const juce::String& captionText,
               juce::LookAndFeel* knobLook);

// A number typed into a label: editable on one click, the edit kept when focus leaves. Its leading
// number (0 when there is none) goes to `onValue` whenever the text changes.
void setupLabelInput(juce::Label& label, const juce::String& initialText, std::function<void(float)> onValue);

void setupButton(juce::Button& button, const juce::String& id, const juce::String& text,
                 const juce::String& tooltip, bool togglesOnClick);

// Clicks call `handler` when it is set, whenever it was set.
void forwardClicks(juce::Button& button, const std::function<void()>& handler);

// Sets bounds given in the window's coordinates on a child of a panel that the window places.
void place(juce::Component& child, juce::Rectangle<int> windowArea);

// A caption that only shows text.
void setupCaption(juce::Label& label, const juce::String& text, juce::Justification justification);
} // namespace ControlSetup
