/*
 * Builds the effect switches and dials from two constant tables, ties each to its host parameter,
 * and later places and recolours them on request. Tables, control arrays, layout arrays and the
 * running flags are matched by index alone, so their orders must agree. The constructor works in
 * stages: it configures the controls, attaches the parameters, then overrides some of what the
 * attachments set on the dials.
 */
#include "editor/AdvancedControls.h"

#include "editor/ControlSetup.h"
#include "editor/EditorTheme.h"
#include "processor/ParameterTable.h"

namespace
{
// One switch; runningText takes the place of text while the effect runs, and parameter is the ID
// its attachment looks up.
struct ToggleDefinition
{
    const char* id;
    const char* text;
    const char* runningText;
    const char* tooltip;
    const char* parameter;
};

// Row i describes toggles[i], layout.toggles[i] and running[i], so reordering the rows means
// reordering all three.
const ToggleDefinition toggleDefinitions[EditorLayout::numToggles] = {
    {"reverse", "REVERSE!", "REVERSING!", "Enable reverse playback.", parameterId(Param::reverse)},
    {"stretch", "STRETCH!", "STRETCHING!", "Enable time-stretching to match target BPM.",
     parameterId(Param::timestretchEnabled)},
    {"stutter", "STUTTER!", "STUTTERING!", "Enable stutter effect for rhythmic repetition.",
     parameterId(Param::stutterEnabled)},
    {"tapeStop", "TAPESTOP!", "TAPESTOPPING!",
     "Enable tape-stop effect that slows down and speeds up playback.", parameterId(Param::tapeStopEnabled)},
    {"tunnel", "TUNNEL!", "TUNNELING!",
     "Toggle tunneling on/off. Manual tunneling stays active until toggled off; Break-triggered tunnels "
     "return "
     "after DURATION.",
     parameterId(Param::tunnelEnabled)},
};

// One dial with its caption; the text box size is in pixels and the suffix carries its own leading
// space.
struct DialDefinition
{
    const char* id;
    const char* caption;
    const char* parameter;
    const char* suffix;
    int decimals; // 0 keeps the default
    int textBoxWidth, textBoxHeight;
};

// In EditorLayout::Dial order.
const DialDefinition dialDefinitions[EditorLayout::numDials] = {
    {"rateDial", "RATE", parameterId(Param::rate), " x", 0, 60, 16},
    {"stretchDial", "STRETCH", parameterId(Param::stretch), " x", 1, 60, 16},
    {"stretchRateDial", "STRETCH RATE", parameterId(Param::stretchRate), " Hz", 1, 70, 18},
    {"crossfadeDial", "XFADE", parameterId(Param::crossfade), " ms", 0, 70, 18},
    {"stutterDial", "STUTTER", parameterId(Param::stutterTimes), "", 0, 40, 16},
    {"stutterRateDial", "STUTTER RATE", parameterId(Param::stutterRate), "", 0, 40, 16},
    {"onTimeDial", "ON TIME", parameterId(Param::tapeStopOnTime), " ms", 0, 60, 16},
    {"offTimeDial", "OFF TIME", parameterId(Param::tapeStopOffTime), " ms", 0, 60, 16},
    {"durationDial", "DURATION", parameterId(Param::tunnelDurationMs), " ms", 0, 60, 16},
    {"distanceDial", "DISTANCE", parameterId(Param::tunnelDistance), "", 0, 60, 16},
};

// The skew that puts a rate of 1.0 at the middle of the dial's travel.
constexpr double rateCentreSkew = 0.47270657975679514;
} // namespace

AdvancedControls::AdvancedControls(juce::AudioProcessorValueTreeState& state, EditorLooks& looks)
{
    // Clicks in the gaps between controls pass through to whatever lies behind this component,
    // while the child controls still receive theirs.
    setInterceptsMouseClicks(false, true);

    for (size_t i = 0; i < toggles.size(); ++i)
    {
        const auto& definition = toggleDefinitions[i];
        ControlSetup::setupButton(toggles[i], definition.id, definition.text, definition.tooltip, true);
        addAndMakeVisible(toggles[i]);
    }

    for (size_t i = 0; i < dials.size(); ++i)
    {
        const auto& definition = dialDefinitions[i];
        auto& [slider, caption] = dials[i];
        ControlSetup::setupDial(slider, caption, definition.caption, &looks.standardKnob());
        slider.setComponentID(definition.id);
        // The caption's ID derives from the dial's, for example "rateDialCaption".
        caption.setComponentID(juce::String(definition.id) + "Caption");
        slider.setTextValueSuffix(definition.suffix);
        // Must follow setupDial, which sets a 40 by 16 text box that this replaces with the size
        // from the table.
        slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, definition.textBoxWidth,
                               definition.textBoxHeight);
        addAndMakeVisible(slider);
        addAndMakeVisible(caption);
    }
    // Replaces the standard knob look that the loop above gave every dial.
    dial(Dial::rate).setLookAndFeel(&looks.bipolarKnob());

    // Each ID in the tables must exist in state, because getParameter returns null for an unknown
    // one and the result is dereferenced. The same holds for the dials below.
    for (size_t i = 0; i < toggles.size(); ++i)
        toggleAttachments.push_back(std::make_unique<juce::ButtonParameterAttachment>(
            *state.getParameter(toggleDefinitions[i].parameter), toggles[i]));
    for (size_t i = 0; i < dials.size(); ++i)
    {
        auto& slider = dials[i].slider;
        dialAttachments.push_back(std::make_unique<juce::SliderParameterAttachment>(
            *state.getParameter(dialDefinitions[i].parameter), slider));
        // After the attachment, which would show the parameter's own text (two decimals here).
        if (const int decimals = dialDefinitions[i].decimals; decimals > 0)
        {
            // The lambda copies decimals, so it stays valid after the loop. Setting the function
            // does not redraw the text already shown, hence the updateText call.
            slider.textFromValueFunction = [decimals](double value) { return juce::String(value, decimals); };
            slider.updateText();
        }
    }

    // Has to come after the attachment, which installs the parameter's own range on the slider. A
    // rate of 1.0 lies (1.0 - 0.1) / 3.9 = 0.2308 along the range, and 0.2308 raised to the skew
    // is 0.5, the middle of the travel.
    dial(Dial::rate).setNormalisableRange(juce::NormalisableRange<double>(0.1, 4.0, 0.01, rateCentreSkew));
}

// The attachments are declared after the controls, so they are destroyed first, while the sliders
// and buttons they listen to still exist.
AdvancedControls::~AdvancedControls() = default;

void AdvancedControls::showEffectsRunning(const std::array<bool, EditorLayout::numToggles>& running,
                                          const ThemePalette& palette)
{
    const auto activeFill = palette.text.withAlpha(0.9f);
    const auto idleFill = EditorTheme::idleButtonColour(palette);
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        auto& button = toggles[i];
        const bool on = running[i];
        button.setButtonText(on ? toggleDefinitions[i].runningText : toggleDefinitions[i].text);
        button.setColour(juce::TextButton::buttonColourId, on ? activeFill : idleFill);
        // A switch can be on without its effect running, and then shows controlFill. While the
        // effect runs both states share activeFill, so the switch looks the same whether it is on
        // or off.
        button.setColour(juce::TextButton::buttonOnColourId, on ? activeFill : palette.controlFill);
        for (const auto id : {juce::TextButton::textColourOffId, juce::TextButton::textColourOnId})
            button.setColour(id, on ? palette.background : palette.text);
    }
}

void AdvancedControls::layOut(const EditorLayout::Advanced& layout)
{
    // The panel's own bounds come first because place subtracts the parent's position from each
    // child's area; with an old position the children would land in the wrong spot.
    setBounds(layout.area);
    for (size_t i = 0; i < toggles.size(); ++i)
        ControlSetup::place(toggles[i], layout.toggles[i]);
    for (size_t i = 0; i < dials.size(); ++i)
    {
        ControlSetup::place(dials[i].slider, layout.dials[i].dial);
        ControlSetup::place(dials[i].caption, layout.dials[i].caption);
    }
}
