#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// Reads the eight CC preset slot files. The files are never written: the active CC slot lives
// in the processor's instance state.
class CCPresetManager
{
public:
    struct CCPresetData
    {
        juce::ValueTree ccMappings;
    };

    static constexpr int numSlots = 8;

    static juce::File getPresetDirectory();
    static juce::File getPresetFile(int slot);

    static std::optional<CCPresetData> deserializePreset(const juce::ValueTree& tree);

    std::optional<CCPresetData> loadPreset(int slot) const;
};
