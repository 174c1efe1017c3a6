#pragma once

#include "presets/CCPresetManager.h"
#include "presets/PresetManager.h"

#include <juce_data_structures/juce_data_structures.h>

// The instance's own preset and CC preset slots as the preset operations use them; the processor
// keeps them with the host state. Slots are 1 to 8; writes clamp, reads of an empty slot give an
// invalid tree and an unrecorded active slot reads 0.
class PresetSlotStore
{
public:
    virtual ~PresetSlotStore() = default;

    virtual bool hasPresetState() const = 0;

    // The slot's "Preset" / "CCPreset" tree, copied.
    virtual juce::ValueTree copyPresetSlot(int slot) const = 0;
    virtual juce::ValueTree copyCCPresetSlot(int slot) const = 0;

    virtual void setPresetSlot(int slot, const PresetManager::PresetData& data) = 0;
    virtual void setCCPresetSlot(int slot, const CCPresetManager::CCPresetData& data) = 0;

    virtual int getActivePresetIndex() const = 0;
    virtual int getActiveCCPresetIndex() const = 0;
    virtual void setActivePresetIndex(int index) = 0;
    virtual void setActiveCCPresetIndex(int index) = 0;
};
