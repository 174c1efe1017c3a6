#pragma once

#include "presets/CCPresetManager.h"
#include "presets/PresetManager.h"
#include "presets/PresetSlotStore.h"

#include <juce_data_structures/juce_data_structures.h>

// The instance's own eight preset and eight CC preset slots ("INSTANCE_PRESETS"), saved with the
// host state. Message thread only; the lock keeps the tree whole while it is copied or edited.
class InstancePresetSlots final : public PresetSlotStore
{
public:
    static constexpr int numSlots = 8;

    static juce::ValueTree getOrCreateChild(juce::ValueTree& parent, const juce::Identifier& type);
    static juce::ValueTree findSlotByIndex(const juce::ValueTree& parent, const juce::Identifier& type,
                                           int index);

    bool hasPresetState() const override;
    void setPresetSlot(int slot, const PresetManager::PresetData& data) override;
    void setCCPresetSlot(int slot, const CCPresetManager::CCPresetData& data) override;
    void setActivePresetIndex(int index) override;
    void setActiveCCPresetIndex(int index) override;

    // The active slot (1 when none was recorded) takes these parameters and keeps its other settings.
    void setActiveSlotParameters(const juce::ValueTree& parameters);

    // Deep copies taken under the lock: the slot's stored tree ("Preset" / "CCPreset"), or an
    // invalid tree when the slot is empty; the active slot, or 0 when none was recorded.
    juce::ValueTree copyPresetSlot(int slot) const override;
    juce::ValueTree copyCCPresetSlot(int slot) const override;
    int getActivePresetIndex() const override;
    int getActiveCCPresetIndex() const override;

    // Deep copy of the whole "INSTANCE_PRESETS" tree; invalid until first used.
    juce::ValueTree copyState() const;
    // What plays after a restore, and the parameter state the processor started with.
    struct WhatPlays
    {
        juce::ValueTree parameters;        // a capture of the restored sound
        juce::ValueTree ccMappings;        // the restored mappings
        juce::ValueTree defaultParameters; // JUCE's parameter state at construction: plain values
    };

    // Replaces the slots with a deep copy of `presets` (invalid clears them). Missing main slots get
    // the default parameters, missing CC slots no mappings; slots a build before this one filled
    // from the parameter state count as missing. The active slots (1 when none was recorded) take
    // what plays, keeping their other settings, so that opening them changes nothing.
    void restore(const juce::ValueTree& presets, const WhatPlays& now);

    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    juce::ValueTree& stateUnlocked();
    juce::ValueTree copySlot(const juce::Identifier& container, const juce::Identifier& slotType,
                             int slot) const;

    mutable juce::CriticalSection lock;
    juce::ValueTree instanceState;
};
