#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// The user's eight preset slot files and the tree form of a preset, shared with the processor's
// own instance slots. Read failures give an empty result; write failures are silent.
class PresetManager
{
public:
    struct PresetData
    {
        juce::ValueTree parameterTree;
        juce::ValueTree onsetSettings;
        juce::ValueTree ccMappings;
        bool disableTooltips = false;
    };

    static constexpr int numSlots = 8;

    static juce::File getPresetDirectory();
    static juce::File getPresetFile(int slot);

    static juce::ValueTree serializePreset(const PresetData& data);
    static std::optional<PresetData> deserializePreset(const juce::ValueTree& tree);

    std::optional<PresetData> loadPreset(int slot) const;
    void savePreset(int slot, const PresetData& data) const;
};
