#pragma once

#include "editor/OptionsColumn.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Set-up shared by the settings panel's rows. Every control gets a component id (the tests and
// the pictures find controls by it) and is added to the panel's scrolling content.
namespace OptionsControls
{
constexpr float headerPoints = 16.0f;
constexpr float subHeaderPoints = 13.0f;
constexpr float labelPoints = 11.0f;

void setupLabel(juce::Label& label, juce::Component& content, const juce::String& id,
                const juce::String& text, float points,
                juce::Justification justification = juce::Justification::centredLeft);

// A horizontal slider with its value typed in a box on the right, and its label.
void setupSlider(juce::Slider& slider, juce::Label& label, juce::Component& content, const juce::String& id,
                 const juce::String& text);

void setupToggle(juce::ToggleButton& toggle, juce::Component& content, const juce::String& id,
                 const juce::String& text);

void setupComboBox(juce::ComboBox& box, juce::Label& label, juce::Component& content, const juce::String& id,
                   const juce::String& text, const juce::StringArray& items);

void setupTextButton(juce::TextButton& button, juce::Component& content, const juce::String& id,
                     const juce::String& text);

// A row of the column: the label in front of its control, or a toggle that shows its own text.
void addLabelledRow(OptionsColumn& column, juce::Label& label, juce::Component& control);
void addToggleRow(OptionsColumn& column, juce::Component& toggle);
} // namespace OptionsControls
