/*
 * Walks a component tree and sets colours from the palette on the controls it recognises, going
 * down into plain containers. Each control gets its colours by type, and a change of theme is
 * another call to apply with a new palette. The root itself is not coloured, only what lies
 * beneath it.
 */
#include "editor/EditorTheme.h"

#include "editor/DragOutButton.h"

namespace EditorTheme
{
namespace
{
void applyToButton(const ThemePalette& palette, juce::TextButton& button, juce::LookAndFeel* buttonLook)
{
    button.setColour(juce::TextButton::buttonColourId, idleButtonColour(palette));
    button.setColour(juce::TextButton::buttonOnColourId, palette.controlFill);
    button.setColour(juce::TextButton::textColourOffId, palette.text);
    button.setColour(juce::TextButton::textColourOnId, palette.text);
    // The component does not own the look, so it must outlive the button or be unset first. Null
    // returns the button to the look it inherits.
    button.setLookAndFeel(buttonLook);
}

// DragOutButton is no TextButton, but its paint looks up these two TextButton colour ids.
void applyToDragButton(const ThemePalette& palette, juce::Component& button)
{
    button.setColour(juce::TextButton::buttonColourId, idleButtonColour(palette));
    button.setColour(juce::TextButton::textColourOffId, palette.text);
}

void applyToComboBox(const ThemePalette& palette, juce::ComboBox& box)
{
    box.setColour(juce::ComboBox::backgroundColourId, idleButtonColour(palette));
    box.setColour(juce::ComboBox::textColourId, palette.text);
    box.setColour(juce::ComboBox::outlineColourId, palette.outline);
    box.setColour(juce::ComboBox::arrowColourId, palette.outline);
}

void applyToSlider(const ThemePalette& palette, juce::Slider& slider)
{
    slider.setColour(juce::Slider::textBoxTextColourId, palette.text);
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // Rotary dials do not count as horizontal, so they get just the text box colours.
    if (slider.isHorizontal())
    {
        slider.setColour(juce::Slider::backgroundColourId, palette.controlFill.brighter(0.25f));
        slider.setColour(juce::Slider::trackColourId, palette.outline);
        slider.setColour(juce::Slider::thumbColourId, palette.text);
    }
}
} // namespace

juce::Colour idleButtonColour(const ThemePalette& palette)
{
    return palette.controlFill.brighter(0.2f);
}

void applyToLabel(const ThemePalette& palette, juce::Label& label)
{
    label.setColour(juce::Label::textColourId, palette.text);
    label.setColour(juce::Label::textWhenEditingColourId, palette.text);
    label.setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    // Must follow the transparent outline above, which it replaces with black for labels that can
    // be typed into.
    if (label.isEditableOnSingleClick())
    {
        label.setColour(juce::Label::backgroundColourId, palette.controlFill);
        label.setColour(juce::Label::outlineColourId, juce::Colours::black);
    }
}

// The order of the tests matters: TextButton is matched before the last test, which leaves other
// kinds of button untouched. DragOutButton needs its own branch, as it is not a juce::Button and
// would otherwise be walked as a container. Combo boxes and sliders are not entered, so the labels
// inside them do not get applyToLabel's colours.
void apply(const ThemePalette& palette, juce::Component& root, juce::LookAndFeel* buttonLook)
{
    for (auto* child : root.getChildren())
    {
        // Controls are themed as a whole; their inner parts follow their colours.
        if (auto* label = dynamic_cast<juce::Label*>(child))
            applyToLabel(palette, *label);
        else if (auto* button = dynamic_cast<juce::TextButton*>(child))
            applyToButton(palette, *button, buttonLook);
        else if (dynamic_cast<DragOutButton*>(child) != nullptr)
            applyToDragButton(palette, *child);
        else if (auto* box = dynamic_cast<juce::ComboBox*>(child))
            applyToComboBox(palette, *box);
        else if (auto* slider = dynamic_cast<juce::Slider*>(child))
            applyToSlider(palette, *slider);
        else if (dynamic_cast<juce::Button*>(child) == nullptr)
            apply(palette, *child, buttonLook);
    }
}
} // namespace EditorTheme
