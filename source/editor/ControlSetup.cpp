/*
 * Applies shared settings to dials, captions, editable labels and buttons, and positions children
 * given in window coordinates. The helpers keep no state, and callers can override the results
 * afterwards.
 */
#include "editor/ControlSetup.h"

#include "editor/CustomFont.h"

namespace ControlSetup
{
void setupDial(juce::Slider& slider, juce::Label& caption, const juce::String& captionText,
               juce::LookAndFeel* knobLook)
{
    // With a null look the slider falls back to the one it inherits from its parent or the
    // default.
    slider.setLookAndFeel(knobLook);
    slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 40, 16);
    slider.setVisible(true);

    setupCaption(caption, captionText, juce::Justification::centred);
    caption.setFont(CustomFont::getMonaspaceKrypton(12.0f, juce::Font::plain));
    caption.setColour(juce::Label::textColourId, juce::Colours::black);
}

void setupLabelInput(juce::Label& label, const juce::String& initialText, std::function<void(float)> onValue)
{
    label.setText(initialText, juce::dontSendNotification);
    // A single click starts editing, and losing focus keeps the typed text instead of discarding
    // it.
    label.setEditable(true, false, false);
    label.setJustificationType(juce::Justification::centred);
    // The label owns this callback, so the captured reference cannot outlive it. Text that does
    // not start with a number arrives as 0.
    label.onTextChange = [&label, onValue = std::move(onValue)]
    { onValue(static_cast<float>(label.getText().getDoubleValue())); };
    label.setVisible(true);
}

void setupButton(juce::Button& button, const juce::String& id, const juce::String& text,
                 const juce::String& tooltip, bool togglesOnClick)
{
    button.setComponentID(id);
    button.setButtonText(text);
    button.setTooltip(tooltip);
    button.setClickingTogglesState(togglesOnClick);
    button.setVisible(true);
}

// Captures the handler by reference, so it may be assigned after this call, but it must live as
// long as the button can be clicked.
void forwardClicks(juce::Button& button, const std::function<void()>& handler)
{
    button.onClick = [&handler]
    {
        if (handler)
            handler();
    };
}

void place(juce::Component& child, juce::Rectangle<int> windowArea)
{
    const auto* parent = child.getParentComponent();
    // Child bounds are relative to the parent, and only the direct parent's position is
    // subtracted, so that parent's position must itself be in window coordinates. An area at (110,
    // 60) inside a parent at (100, 40) ends up at (10, 20).
    child.setBounds(parent != nullptr ? windowArea - parent->getPosition() : windowArea);
}

void setupCaption(juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(justification);
    label.setVisible(true);
}
} // namespace ControlSetup
