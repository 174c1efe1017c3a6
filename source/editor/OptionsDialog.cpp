/*
 * Builds the settings panel as one scrolling column and passes edits on to the owner's callbacks.
 * The constructor sets up the controls, forwards the row groups' callbacks, and then hands the
 * column a height and a placing function for each row. resized() later runs the column's layout
 * for the width at hand and sizes the scrolled content to match. The controls are children of the
 * content component, so theming works by walking that component's children.
 */
#include "editor/OptionsDialog.h"

#include "editor/OptionsControls.h"

namespace
{
constexpr float titlePoints = 24.0f;
constexpr float helpPoints = 13.0f;
constexpr int titleHeight = 32;
constexpr int helpHeight = 36;
// Matches the outline thickness drawn in paint(). A smaller inset would let the scrolled content
// draw over the outline.
constexpr int border = 2;
} // namespace

// The row groups are members built before this body runs, from content, parameters and ccLearn, so
// those three must stay declared ahead of them in the class.
OptionsDialog::OptionsDialog(juce::AudioProcessorValueTreeState& state, CCLearnManager& manager,
                             std::function<void()> settingsChangedHandler)
    : parameters(state), ccLearn(manager), onSettingsChanged(std::move(settingsChangedHandler))
{
    setComponentID("options");
    addAndMakeVisible(viewport);
    // False keeps ownership here: content is a member, and the viewport must not delete it.
    viewport.setViewedComponent(&content, false);
    viewport.setScrollBarsShown(true, false);

    using namespace OptionsControls;
    setupLabel(title, content, "options.title", "SETTINGS", titlePoints, juce::Justification::centred);
    setupLabel(help, content, "options.help",
               "Add slice markers with secondary click on the waveform.\n"
               "Remove slice markers by double clicking a slice marker.",
               helpPoints);
    setupToggle(disableTooltips, content, "options.disableTooltips", "DISABLE TOOLTIPS");

    // The outer callback is looked up at click time, so the owner may assign it after
    // construction. The check is needed because calling an empty std::function throws.
    slots.onPresetSelected = [this](int slot)
    {
        if (onPresetSelected)
            onPresetSelected(slot);
    };
    // The row group reports this click without a number, so the slot is read at that moment: the
    // one last shown, or 1 if none was set.
    slots.onInitializePreset = [this]
    {
        if (onInitializePreset)
            onInitializePreset(slots.getPresetSlot());
    };
    slots.onCCPresetSelected = [this](int slot)
    {
        if (onCCPresetSelected)
            onCCPresetSelected(slot);
    };
    // Clears first and refreshes second, so the table is updated after the mappings are gone.
    slots.onClearAllMappings = [this]
    {
        ccLearn.clearAllMappings();
        updateCCLearnDisplay();
    };
    // These three sources share one handler that doesn't say what changed, so the receiver has to
    // read the current settings back through the getters.
    bound.onBreakPermissionChanged = [this] { settingsChanged(); };
    onset.onChange = [this] { settingsChanged(); };
    disableTooltips.onClick = [this] { settingsChanged(); };

    // The section headers are created here, so this has to come before applyThemeColors(), which
    // colours only controls that are already in content.
    buildColumn();
    updateCCLearnDisplay();
    applyThemeColors();
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::addSectionHeader(const juce::String& text)
{
    // The array owns the label and stores a pointer to it, so the pointer captured below stays
    // valid when more headers are added. The id ends in the header text, as in
    // "options.section.GENERAL".
    auto* header = sectionHeaders.add(std::make_unique<juce::Label>());
    OptionsControls::setupLabel(*header, content, "options.section." + text, text,
                                OptionsControls::headerPoints);
    column.startSection();
    column.addRow(OptionsColumn::rowHeight, [header](juce::Rectangle<int> area) { header->setBounds(area); });
}

// The order of calls is the order of the rows. Meant to run once: a second call would create
// another set of headers and add the rows again.
void OptionsDialog::buildColumn()
{
    column.addRow(titleHeight, [this](juce::Rectangle<int> area) { title.setBounds(area); });
    column.startSection();
    slots.addRows(column);

    // Each name is both the header's text and the key that selects which bound rows follow it.
    for (const auto* section : {BoundSettingsRows::output, BoundSettingsRows::stutter,
                                BoundSettingsRows::timestretch, BoundSettingsRows::sequencer})
    {
        addSectionHeader(section);
        bound.addSectionRows(column, section);
    }

    addSectionHeader("ONSET DETECTION");
    onset.addRows(column);

    addSectionHeader(BoundSettingsRows::breakSettings);
    bound.addSectionRows(column, BoundSettingsRows::breakSettings);

    addSectionHeader("GENERAL");
    column.addRow(helpHeight, [this](juce::Rectangle<int> area) { help.setBounds(area); });
    OptionsControls::addToggleRow(column, disableTooltips);

    addSectionHeader("MIDI CC MAPPINGS");
    ccRows.addRows(column);

    column.startSection();
    footer.addRows(column);
}

void OptionsDialog::settingsChanged()
{
    if (onSettingsChanged)
        onSettingsChanged();
}

// Shows a state set from outside. Without dontSendNotification the button's onClick would run and
// report it as a user's edit.
void OptionsDialog::showTooltipsDisabled(bool disabled)
{
    disableTooltips.setToggleState(disabled, juce::dontSendNotification);
}

void OptionsDialog::updateCCLearnDisplay()
{
    ccRows.updateDisplay();
}

// The palette is stored first because applyThemeColors() reads it. The repaint is for the
// background and outline, which paint() draws from the palette directly.
void OptionsDialog::setPalette(const ThemePalette& newPalette)
{
    palette = newPalette;
    applyThemeColors();
    repaint();
}

// Picks the colours by control type and reaches only direct children of content. A control added
// later keeps its default colours until this runs again.
void OptionsDialog::applyThemeColors()
{
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId,
                                              palette.outline.withAlpha(0.5f));
    for (auto* child : content.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*>(child))
        {
            label->setColour(juce::Label::textColourId, label == &help ? palette.hintText : palette.text);
            label->setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*>(child))
        {
            box->setColour(juce::ComboBox::backgroundColourId, palette.controlFill);
            box->setColour(juce::ComboBox::textColourId, palette.text);
            box->setColour(juce::ComboBox::outlineColourId, palette.outline);
            box->setColour(juce::ComboBox::arrowColourId, palette.outline);
        }
        else if (auto* button = dynamic_cast<juce::TextButton*>(child))
        {
            button->setColour(juce::TextButton::buttonColourId, palette.controlFill);
            button->setColour(juce::TextButton::buttonOnColourId, palette.outline);
            button->setColour(juce::TextButton::textColourOffId, palette.text);
            button->setColour(juce::TextButton::textColourOnId, palette.background);
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*>(child))
        {
            toggle->setColour(juce::ToggleButton::textColourId, palette.text);
            toggle->setColour(juce::ToggleButton::tickColourId, palette.text);
            toggle->setColour(juce::ToggleButton::tickDisabledColourId, palette.outline);
        }
        else if (auto* slider = dynamic_cast<juce::Slider*>(child))
        {
            slider->setColour(juce::Slider::trackColourId, palette.sliderTrack);
            slider->setColour(juce::Slider::thumbColourId, palette.sliderThumb);
            slider->setColour(juce::Slider::textBoxTextColourId, palette.text);
            slider->setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
            slider->setColour(juce::Slider::backgroundColourId, palette.hintText);
        }
    }
}

void OptionsDialog::paint(juce::Graphics& g)
{
    g.fillAll(palette.background);
    g.setColour(palette.outline);
    g.drawRect(getLocalBounds().toFloat(), 2.0f);
}

// Lays the column out at full width and, if it proves too tall, once more with room for the scroll
// bar. For example, a 400 wide panel gives a 396 wide viewport; with a bar 8 thick the second pass
// uses 388. The height comes from the last pass, since the content must fit the rows as finally
// placed.
void OptionsDialog::resized()
{
    viewport.setBounds(getLocalBounds().reduced(border));
    int width = viewport.getWidth();
    int height = column.layOut(width);
    if (height > viewport.getHeight())
    {
        // The scroll bar takes its width from the content.
        width = juce::jmax(0, width - viewport.getScrollBarThickness());
        height = column.layOut(width);
    }
    content.setSize(width, height);
}

// Brings the table up to date whenever the panel is shown, so mapping changes made while it was
// hidden appear.
void OptionsDialog::visibilityChanged()
{
    if (isVisible())
        updateCCLearnDisplay();
}
