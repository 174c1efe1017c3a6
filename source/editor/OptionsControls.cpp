/*
 * Gives the settings panel's controls a common look and adds them to the panel's content. The
 * setup functions assign ids, text and style and make each control visible; the row functions then
 * register placing callbacks with an OptionsColumn, which sets the bounds when it is laid out.
 * Ownership stays with the caller throughout, as adding a child by reference does not transfer it.
 */
#include "editor/OptionsControls.h"

#include "editor/CustomFont.h"

namespace OptionsControls
{
namespace
{
// A control and its label, both shown in the content; the label's id is the control's plus ".label".
void addLabelled(juce::Component& control, juce::Label& label, juce::Component& content,
                 const juce::String& id, const juce::String& text)
{
    control.setComponentID(id);
    content.addAndMakeVisible(control);
    setupLabel(label, content, id + ".label", text, labelPoints);
}

void addButton(juce::Button& button, juce::Component& content, const juce::String& id,
               const juce::String& text)
{
    button.setComponentID(id);
    button.setButtonText(text);
    content.addAndMakeVisible(button);
}
} // namespace

void setupLabel(juce::Label& label, juce::Component& content, const juce::String& id,
                const juce::String& text, float points, juce::Justification justification)
{
    label.setComponentID(id);
    label.setText(text, juce::dontSendNotification);
    label.setFont(CustomFont::getMonaspaceKrypton(points));
    label.setJustificationType(justification);
    content.addAndMakeVisible(label);
}

void setupSlider(juce::Slider& slider, juce::Label& label, juce::Component& content, const juce::String& id,
                 const juce::String& text)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    // The value box sits to the right, 60 by 20 pixels, and can be typed into, since the false
    // means not read-only.
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 60, 20);
    // The wheel scrolls the panel; a slider under the pointer would take the turn as a value change.
    slider.setScrollWheelEnabled(false);
    addLabelled(slider, label, content, id, text);
}

void setupToggle(juce::ToggleButton& toggle, juce::Component& content, const juce::String& id,
                 const juce::String& text)
{
    addButton(toggle, content, id, text);
}

void setupComboBox(juce::ComboBox& box, juce::Label& label, juce::Component& content, const juce::String& id,
                   const juce::String& text, const juce::StringArray& items)
{
    // Ids start at 1 because a combo box uses 0 for no selection. Items are appended, so a box
    // should be set up only once.
    box.addItemList(items, 1);
    addLabelled(box, label, content, id, text);
}

void setupTextButton(juce::TextButton& button, juce::Component& content, const juce::String& id,
                     const juce::String& text)
{
    addButton(button, content, id, text);
}

void addLabelledRow(OptionsColumn& column, juce::Label& label, juce::Component& control)
{
    // The callback holds references and runs at each layout, so the label and the control must
    // outlive the column's use of them.
    column.addRow(OptionsColumn::rowHeight,
                  [&label, &control](juce::Rectangle<int> area)
                  {
                      const auto cells = OptionsColumn::labelAndControl(area);
                      label.setBounds(cells.label);
                      control.setBounds(cells.control);
                  });
}

void addToggleRow(OptionsColumn& column, juce::Component& toggle)
{
    column.addRow(OptionsColumn::rowHeight,
                  [&toggle](juce::Rectangle<int> area)
                  {
                      // One control takes the place of label, gap and field: 180 + 10 + 200 = 390
                      // pixels. In a row at least that wide, its right edge lines up with the
                      // controls in the labelled rows, and long captions get the full width.
                      toggle.setBounds(area.withWidth(OptionsColumn::labelWidth + OptionsColumn::controlGap +
                                                      OptionsColumn::maxControlWidth));
                  });
}
} // namespace OptionsControls
