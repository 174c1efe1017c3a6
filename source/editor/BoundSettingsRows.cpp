/*
 * Creates one control per table row, attaches it to its host parameter, and hands the rows to a
 * column section by section. The constructor builds all rows once, and addSectionRows only picks
 * those whose section text matches. A row's kind decides which widget is configured, which
 * attachment is made and how the row is laid out. To add a setting of an existing kind, a new
 * table row is enough, provided its parameter exists in the tree.
 */
#include "editor/BoundSettingsRows.h"

#include "editor/OptionsControls.h"
#include "processor/ParameterTable.h"

namespace
{
// Selects which of a Row's three widgets is configured, attached and laid out.
enum class Kind
{
    slider,
    toggle,
    comboBox
};

struct RowDefinition
{
    // Compared by text with the name given to addSectionRows, so it has to match one of the
    // class's section constants exactly.
    const char* section;
    const char* text;
    Kind kind;
    // Gives both the parameter to attach to and the control's component ID.
    Param param;
};

// clang-format off
const RowDefinition rowDefinitions[] = {
    {BoundSettingsRows::output, "VOLUME (dB)", Kind::slider, Param::outputVolume},
    {BoundSettingsRows::output, "DECIMATION", Kind::slider, Param::decimation},
    {BoundSettingsRows::output, "STEREO OUTPUT", Kind::toggle, Param::outputStereo},
    {BoundSettingsRows::stutter, "VOL START (dB)", Kind::slider, Param::stutterVolStart},
    {BoundSettingsRows::stutter, "VOL END (dB)", Kind::slider, Param::stutterVolEnd},
    {BoundSettingsRows::stutter, "PITCH START (st)", Kind::slider, Param::stutterPitchStart},
    {BoundSettingsRows::stutter, "PITCH END (st)", Kind::slider, Param::stutterPitchEnd},
    {BoundSettingsRows::stutter, "X-FADE (ms)", Kind::slider, Param::stutterXfadeMs},
    {BoundSettingsRows::stutter, "BRAINDANCE (%)", Kind::slider, Param::stutterBraindance},
    {BoundSettingsRows::timestretch, "BRAINDANCE (%)", Kind::slider, Param::timestretchBraindance},
    {BoundSettingsRows::sequencer, "STEPS", Kind::slider, Param::sequencerNumSteps},
    {BoundSettingsRows::sequencer, "STEP DURATION (x 1/8)", Kind::slider, Param::sequencerStepDuration},
    {BoundSettingsRows::sequencer, "SWING (%)", Kind::slider, Param::sequencerSwing},
    {BoundSettingsRows::sequencer, "REROLL BEATS", Kind::slider, Param::sequencerRerollBeats},
    {BoundSettingsRows::sequencer, "SEQUENCER WITH REPLACEMENT", Kind::toggle, Param::sequencerWithReplacement},
    {BoundSettingsRows::sequencer, "DAW SEQUENCING", Kind::comboBox, Param::dawSequencing},
    {BoundSettingsRows::sequencer, "MIDI MODE", Kind::comboBox, Param::midiSequencing},
    {BoundSettingsRows::breakSettings, "ALLOW REVERSE", Kind::toggle, Param::breakAllowReverse},
    {BoundSettingsRows::breakSettings, "ALLOW STUTTER", Kind::toggle, Param::breakAllowStutter},
    {BoundSettingsRows::breakSettings, "ALLOW TIMESTRETCH", Kind::toggle, Param::breakAllowTimestretch},
    {BoundSettingsRows::breakSettings, "ALLOW TAPESTOP", Kind::toggle, Param::breakAllowTapestop},
    {BoundSettingsRows::breakSettings, "ALLOW JUMP", Kind::toggle, Param::breakAllowJump},
    {BoundSettingsRows::breakSettings, "ALLOW BRAINDANCE", Kind::toggle, Param::breakAllowBraindance},
    {BoundSettingsRows::breakSettings, "ALLOW DECIMATION", Kind::toggle, Param::breakAllowDecimation},
    {BoundSettingsRows::breakSettings, "ALLOW TUNNEL", Kind::toggle, Param::breakAllowTunnel},
    {BoundSettingsRows::breakSettings, "ALLOW REROLL", Kind::toggle, Param::breakAllowReroll},
};
// clang-format on

juce::StringArray choicesOf(const ParameterDefinition& definition)
{
    // Keeps the definition's order, so item positions line up with the parameter's choice indices.
    // No choices gives an empty list.
    juce::StringArray items;
    for (int i = 0; i < definition.numChoices; ++i)
        items.add(definition.choices[i]);
    return items;
}
} // namespace

// One row: the control, its label (none for a toggle, which shows its own text) and attachment.
struct BoundSettingsRows::Row
{
    // Refers to an entry of the constant table, which lives as long as the program.
    const RowDefinition& definition;
    // Every row holds all three widgets, but only the one named by definition.kind is set up; the
    // other two stay unused.
    juce::Slider slider;
    juce::ToggleButton toggle;
    juce::ComboBox comboBox;
    juce::Label label;
    // At most one of the three attachments is set. They are declared after the widgets so that
    // they are destroyed first and can detach from a live control.
    std::unique_ptr<juce::SliderParameterAttachment> sliderAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> toggleAttachment;
    std::unique_ptr<juce::ComboBoxParameterAttachment> comboBoxAttachment;

    explicit Row(const RowDefinition& s) : definition(s) {}

    juce::Component& control()
    {
        switch (definition.kind)
        {
            case Kind::slider:
                return slider;
            case Kind::toggle:
                return toggle;
            case Kind::comboBox:
                return comboBox;
        }
        // Reached only by a value outside the enumerators; a reference has to be returned on every
        // path.
        return slider;
    }
};

// The parameter tree must outlive this object, since the attachments unregister from their
// parameters when destroyed.
BoundSettingsRows::BoundSettingsRows(juce::AudioProcessorValueTreeState& parameters, juce::Component& content)
{
    for (const auto& definition : rowDefinitions)
    {
        auto row = std::make_unique<Row>(definition);
        const juce::String paramId = parameterId(definition.param);
        // Built from the parameter and not from the label, because labels repeat: "BRAINDANCE (%)"
        // appears under both stutter and time-stretch.
        const auto id = "options." + paramId;
        // Every parameter named in the table has to be in the tree, as an unknown ID would give a
        // null pointer here.
        auto& parameter = *parameters.getParameter(paramId);

        switch (definition.kind)
        {
            case Kind::slider:
                OptionsControls::setupSlider(row->slider, row->label, content, id, definition.text);
                row->sliderAttachment =
                    std::make_unique<juce::SliderParameterAttachment>(parameter, row->slider);
                // getDefaultValue is normalised to 0..1 while the slider works in the parameter's
                // units, hence the conversion. On a linear 0 to 100 range, a default of 0.25
                // becomes 25.
                row->slider.setDoubleClickReturnValue(
                    true, static_cast<double>(parameter.convertFrom0to1(parameter.getDefaultValue())));
                break;
            case Kind::toggle:
                OptionsControls::setupToggle(row->toggle, content, id, definition.text);
                row->toggleAttachment =
                    std::make_unique<juce::ButtonParameterAttachment>(parameter, row->toggle);
                // Wrapping section in a juce::String compares the characters; two const char
                // pointers would compare addresses. The attachment listens to the button
                // separately, and JUCE calls listeners before onClick, so the parameter already
                // has its new value when the callback runs.
                if (juce::String(definition.section) == breakSettings)
                    row->toggle.onClick = [this]
                    {
                        // Tested at click time, so the callback can be assigned after construction
                        // or left empty.
                        if (onBreakPermissionChanged)
                            onBreakPermissionChanged();
                    };
                break;
            case Kind::comboBox:
                // The items go in before the attachment is made, because the attachment selects
                // the initial item using the number of items present.
                OptionsControls::setupComboBox(row->comboBox, row->label, content, id, definition.text,
                                               choicesOf(ParameterTable::definition(definition.param)));
                row->comboBoxAttachment =
                    std::make_unique<juce::ComboBoxParameterAttachment>(parameter, row->comboBox);
                break;
        }
        // Each Row sits on the heap, so the widgets keep their addresses when the vector grows;
        // the attachments refer to them.
        rows.push_back(std::move(row));
    }
}

// Defined here, where Row is a complete type, because destroying the unique_ptrs needs its full
// definition.
BoundSettingsRows::~BoundSettingsRows() = default;

// Walks the rows in table order, so the table also sets the order on screen. A section name that
// matches no row adds nothing.
void BoundSettingsRows::addSectionRows(OptionsColumn& column, const juce::String& section)
{
    for (auto& row : rows)
    {
        if (section != row->definition.section)
            continue;
        if (row->definition.kind == Kind::toggle)
            OptionsControls::addToggleRow(column, row->toggle);
        else
            OptionsControls::addLabelledRow(column, row->label, row->control());
    }
}
