/*
 * Runs the two large knobs, their value labels and the reroll button. Attachments tie the knobs to
 * their parameters. The BREAK label follows its knob directly, while the JOLT label follows the
 * parameter: parameterChanged() leaves the new choice in an atomic, and refresh() must be called
 * regularly on the message thread to show it.
 */
#include "editor/SimplifiedControls.h"

#include "editor/ControlSetup.h"
#include "editor/CustomFont.h"
#include "processor/ParameterTable.h"

namespace
{
// Knob values run from 0 to 17, one for each position.
constexpr int joltPositions = 18;

// The slider's own text box is turned off because a separate label shows the value. That label
// ignores the mouse, so clicks on it reach whatever lies beneath.
void setUpLargeKnob(juce::Slider& knob, juce::Label& caption, juce::Label& value, const juce::String& text,
                    juce::LookAndFeel* look)
{
    ControlSetup::setupDial(knob, caption, text, look);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    knob.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    caption.setFont(CustomFont::getPaintCans(24.0f));
    value.setFont(CustomFont::getPaintCans(24.0f));
    value.setJustificationType(juce::Justification::centred);
    value.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    value.setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    value.setInterceptsMouseClicks(false, false);
}
} // namespace

SimplifiedControls::SimplifiedControls(juce::AudioProcessorValueTreeState& s, EditorLooks& looks,
                                       int initialJoltMode)
    : state(s)
{
    // Empty areas of this component let clicks through, while its children still receive them.
    setInterceptsMouseClicks(false, true);

    setUpLargeKnob(joltKnob, joltCaption, joltValue, "JOLT", &looks.mainKnob());
    joltKnob.setComponentID("joltKnob");
    joltCaption.setComponentID("joltCaption");
    joltValue.setComponentID("joltValue");
    joltKnob.setRange(0.0, joltPositions - 1, 1.0);
    // The processor counts JOLT modes from 1.
    joltKnob.setValue(juce::jlimit(0, joltPositions - 1, initialJoltMode - 1), juce::dontSendNotification);

    setUpLargeKnob(breakKnob, breakCaption, breakValue, "BREAK", &looks.mainKnob());
    breakKnob.setComponentID("breakKnob");
    breakCaption.setComponentID("breakCaption");
    breakValue.setComponentID("breakValue");
    breakKnob.setRange(0.0, 100.0, 1.0);
    breakKnob.setValue(0.0, juce::dontSendNotification);
    breakKnob.onValueChange = [this] { refreshBreakValueLabel(); };

    rerollButton.setComponentID("reroll");
    rerollButton.setTooltip("Reroll the JOLT sequence.");
    const auto up = looks.rerollUpImage();
    // The button keeps the size the layout gives it and scales the images to fit, in proportion.
    // Transparent overlays leave them untinted.
    rerollButton.setImages(false, true, true, up, 1.0f, juce::Colours::transparentBlack, up, 1.0f,
                           juce::Colours::transparentBlack, looks.rerollDownImage(), 1.0f,
                           juce::Colours::transparentBlack);
    // Fires on the press rather than the release. The check is needed because hovering and
    // releasing also change the state.
    rerollButton.onStateChange = [this]
    {
        if (rerollButton.getState() == juce::Button::buttonDown && onReroll)
            onReroll();
    };

    for (auto* child : std::initializer_list<juce::Component*>{
             &joltCaption, &joltKnob, &joltValue, &breakCaption, &breakKnob, &breakValue, &rerollButton})
        addAndMakeVisible(child);

    // An attachment replaces the slider's range, text functions and double-click value with the
    // parameter's own, so the custom settings below must follow it. The parameter must exist in
    // the state, since the pointer is dereferenced unchecked.
    joltAttachment = std::make_unique<juce::SliderParameterAttachment>(
        *state.getParameter(parameterId(Param::joltKnobMode)), joltKnob);
    // Double-clicking, or clicking with alt held, returns the knob to its first position.
    joltKnob.setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
    breakAttachment = std::make_unique<juce::SliderParameterAttachment>(
        *state.getParameter(parameterId(Param::breakAmount)), breakKnob);
    breakKnob.textFromValueFunction = [](double value) { return breakText(value); };
    breakKnob.valueFromTextFunction = [](const juce::String& text) { return breakValueFromText(text); };
    refreshBreakValueLabel();

    state.addParameterListener(parameterId(Param::joltKnobMode), this);
    // Shows the starting choice at once, because refresh() only handles changes reported to the
    // listener.
    showJoltChoice(static_cast<int>(joltKnob.getValue()));
}

SimplifiedControls::~SimplifiedControls()
{
    // The state holds a plain pointer to this listener and would otherwise call a destroyed
    // object.
    state.removeParameterListener(parameterId(Param::joltKnobMode), this);
}

void SimplifiedControls::layOut(const EditorLayout::Simplified& layout)
{
    setBounds(layout.area);
    ControlSetup::place(joltCaption, layout.jolt.caption);
    ControlSetup::place(joltKnob, layout.jolt.knob);
    ControlSetup::place(joltValue, layout.jolt.value);
    ControlSetup::place(breakCaption, layout.breakKnob.caption);
    ControlSetup::place(breakKnob, layout.breakKnob.knob);
    ControlSetup::place(breakValue, layout.breakKnob.value);
    ControlSetup::place(rerollButton, layout.reroll);
}

void SimplifiedControls::refresh()
{
    // Takes the choice and marks it as shown in one atomic step, so a value stored by another
    // thread in between can't be lost. After several changes, only the last is displayed.
    const int choice = pendingJoltChoice.exchange(-1);
    if (choice >= 0)
        showJoltChoice(choice);
}

// Rounds before comparing, so 99.4 gives "99%" but 99.6 already gives "WTF".
juce::String SimplifiedControls::breakText(double value)
{
    const int rounded = juce::roundToInt(value);
    return rounded >= 100 ? juce::String("WTF") : juce::String(rounded) + "%";
}

// Reverses breakText(): "wtf" in any case gives 100 and "45%" gives 45. The percent sign is
// optional, and text that doesn't start with a number gives 0.
double SimplifiedControls::breakValueFromText(const juce::String& text)
{
    if (text.trim().equalsIgnoreCase("WTF"))
        return 100.0;
    return text.upToFirstOccurrenceOf("%", false, false).getDoubleValue();
}

// The value arrives as a choice index. Clamping it to 0 to 17 also keeps it apart from -1, which
// means that nothing is pending.
void SimplifiedControls::parameterChanged(const juce::String&, float newValue)
{
    // Any thread, the audio thread included: only an atomic store here.
    pendingJoltChoice.store(juce::jlimit(0, joltPositions - 1, static_cast<int>(newValue)));
}

void SimplifiedControls::refreshBreakValueLabel()
{
    breakValue.setText(breakText(breakKnob.getValue()), juce::dontSendNotification);
}

// Takes the text from the parameter's own choice list, with the index clamped to it. If the
// parameter isn't a choice parameter, the label stays as it was.
void SimplifiedControls::showJoltChoice(int index)
{
    if (auto* choice =
            dynamic_cast<juce::AudioParameterChoice*>(state.getParameter(parameterId(Param::joltKnobMode))))
        joltValue.setText(choice->choices[juce::jlimit(0, choice->choices.size() - 1, index)],
                          juce::dontSendNotification);
}
