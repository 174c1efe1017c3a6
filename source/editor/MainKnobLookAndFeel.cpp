/*
 * Draws buttons as flat rounded rectangles and gives labels and slider value boxes one shared
 * font. Knob drawing is left to the base class.
 */
#include "editor/MainKnobLookAndFeel.h"

#include "editor/CustomFont.h"

void MainKnobLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& background, bool highlighted, bool down)
{
    constexpr float cornerSize = 4.0f;
    // A disabled button gets a half-transparent fill, while its black outline stays at full
    // strength.
    auto colour = background.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f);
    if (highlighted || down)
        colour = colour.brighter(0.2f);

    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour(colour);
    g.fillRoundedRectangle(bounds, cornerSize);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(bounds, cornerSize, 1.0f);
}

juce::Font MainKnobLookAndFeel::getLabelFont(juce::Label&)
{
    return CustomFont::getPaintCans(18.0f);
}

juce::Label* MainKnobLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    // The V4 base builds the label; its colours are then replaced by the slider's own, so each
    // slider can be coloured separately. Using one text colour for both states keeps the number
    // from changing colour while it is edited.
    auto* label = LookAndFeel_V4::createSliderTextBox(slider);
    const auto text = slider.findColour(juce::Slider::textBoxTextColourId);
    label->setColour(juce::Label::textColourId, text);
    label->setColour(juce::Label::textWhenEditingColourId, text);
    label->setColour(juce::Label::backgroundColourId,
                     slider.findColour(juce::Slider::textBoxBackgroundColourId));
    label->setColour(juce::Label::outlineColourId, slider.findColour(juce::Slider::textBoxOutlineColourId));
    label->setFont(getLabelFont(*label));
    return label;
}
