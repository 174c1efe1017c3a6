#pragma once

#include "editor/BoundSettingsRows.h"
#include "editor/CCLearnRows.h"
#include "editor/OnsetSettingsRows.h"
#include "editor/OptionsColumn.h"
#include "editor/OptionsFooter.h"
#include "editor/PresetSlotRows.h"
#include "editor/ThemePalette.h"
#include "presets/CCLearnManager.h"
#include "presets/PresetPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The settings panel the window shows in place of its controls: one scrolling column with the
// preset and CC preset slots, the output, stutter, time-stretch and sequencer settings (bound to
// their parameters), the onset-detection settings of auto-slicing, the break permissions, the
// tooltip switch, the MIDI CC learn table and the credits.
//
// onSettingsChanged runs after a change of the onset settings, the break permissions or the tooltip
// switch (the other settings reach the window through the parameter tree). Mapping changes reach
// the instrument through the CC learn manager; the window calls updateCCLearnDisplay for them.
class OptionsDialog : public juce::Component, public PresetPanel
{
public:
    OptionsDialog(juce::AudioProcessorValueTreeState& parameters, CCLearnManager& ccLearn,
                  std::function<void()> onSettingsChanged);
    ~OptionsDialog() override;

    std::function<void(int slot)> onPresetSelected;
    std::function<void(int slot)> onInitializePreset; // the slot shown as current
    std::function<void(int slot)> onCCPresetSelected;

    void setPalette(const ThemePalette& palette);
    void applyThemeColors();
    void updateCCLearnDisplay();

    juce::String getOnsetMethod() const { return onset.getOnsetMethod(); }
    int getCurrentPresetSlot() const noexcept { return slots.getPresetSlot(); }
    int getCurrentCCPresetSlot() const noexcept { return slots.getCCPresetSlot(); }
    juce::Viewport& getViewport() noexcept { return viewport; }

    // PresetPanel
    Onsets::SliceAnalyzerOptions getOnsetSettings() const override { return onset.get(); }
    void showOnsetSettings(const Onsets::SliceAnalyzerOptions& settings) override { onset.show(settings); }
    bool areTooltipsDisabled() const override { return disableTooltips.getToggleState(); }
    void showTooltipsDisabled(bool disabled) override;
    void showPresetSlot(int slot) override { slots.showPresetSlot(slot); }
    void showCCPresetSlot(int slot) override { slots.showCCPresetSlot(slot); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void settingsChanged();
    void addSectionHeader(const juce::String& text);
    void buildColumn();

    juce::AudioProcessorValueTreeState& parameters;
    CCLearnManager& ccLearn;
    std::function<void()> onSettingsChanged;
    ThemePalette palette = ThemePalette::darkMode();

    juce::Viewport viewport;
    juce::Component content;
    juce::Label title;
    juce::OwnedArray<juce::Label> sectionHeaders;
    PresetSlotRows slots{content};
    BoundSettingsRows bound{parameters, content};
    OnsetSettingsRows onset{content};
    juce::Label help;
    juce::ToggleButton disableTooltips;
    CCLearnRows ccRows{ccLearn, content};
    OptionsFooter footer{content};
    OptionsColumn column;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OptionsDialog)
};
