#pragma once

#include "presets/CCLearnManager.h"
#include "presets/PresetManager.h"
#include "presets/PresetPanel.h"
#include "presets/PresetSlotStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The instrument's preset slots: a preset is the sound without the sample (every parameter except the
// file's own and the sequencer switch), the onset settings, the CC mappings and the tooltip switch.
//
// The active slot in the instance's store follows the live state (saveActivePreset(false) after
// every change the instrument did not make itself); its file is written only when the user clicks the
// active slot again. Empty slots load the defaults built when the instrument was made.
//
// Message thread only; no Component. Wiring in the instrument's session:
//   - the panel's preset buttons call presetSlotClicked, INITIALIZE PRESET initializePreset;
//   - parameterApplySuppressed says the session is writing parameters itself (loads, its own edits),
//     when nothing is saved; isApplyingParameters lets the session ignore this class's own writes;
//   - onActiveSlotChanged saves the session file, onTooltipsChanged re-reads the tooltip switch.
class PresetController
{
public:
    PresetController(juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& defaultState,
                     CCLearnManager& ccLearn, PresetSlotStore& slots, PresetPanel& panel);

    std::function<bool()> parameterApplySuppressed;
    std::function<void()> onActiveSlotChanged;
    std::function<void()> onTooltipsChanged;

    juce::ValueTree buildPresetParameterState() const;
    juce::ValueTree buildOnsetSettingsState() const;
    PresetManager::PresetData buildPresetData() const;
    const PresetManager::PresetData& getDefaultPresetData() const noexcept { return defaultPresetData; }

    void applyPresetData(const PresetManager::PresetData& data);
    void applyPresetParameters(const juce::ValueTree& tree);
    // Also how a file's stored onset settings reach the panel.
    void applyOnsetSettings(const juce::ValueTree& tree);

    // Slot from the instance, else from its file, else the defaults; the instance slot is filled.
    void loadPresetSlot(int slot);
    void saveActivePreset(bool writeFile);

    // The slot a host restore made active: shown and remembered, its onset settings and tooltip
    // switch taken; the sound it holds already plays, so no parameter is set again.
    void adoptActiveSlot(int slot);

    // A click on another slot loads it; on the active one stores the live state and writes its file.
    void presetSlotClicked(int slot);
    // The defaults go into the slot (and sound, when it is the active one); its file stays.
    void initializePreset(int slot);

    int getActivePresetIndex() const noexcept { return activePresetIndex; }
    bool isApplyingPreset() const noexcept { return applyingPreset; }
    bool isApplyingParameters() const noexcept { return applyingParameters; }

private:
    PresetManager::PresetData buildDefaultPresetData(const juce::ValueTree& defaultState) const;
    juce::RangedAudioParameter* parameterFor(const juce::ValueTree& element) const;
    bool savingSuppressed() const;

    juce::AudioProcessorValueTreeState& parameters;
    CCLearnManager& ccLearn;
    PresetSlotStore& slots;
    PresetPanel& panel;

    int activePresetIndex = 1;
    bool applyingPreset = false;
    bool applyingParameters = false;
    PresetManager::PresetData defaultPresetData;

    JUCE_DECLARE_NON_COPYABLE(PresetController)
};
