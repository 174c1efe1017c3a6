#pragma once

#include "presets/CCLearnManager.h"
#include "presets/CCPresetManager.h"
#include "presets/PresetPanel.h"
#include "presets/PresetSlotStore.h"

#include <functional>

// The instrument's eight CC preset slots: each holds a set of controller mappings. The active slot in
// the instance's store follows every mapping change (saveActiveCCPreset); the slot files are only
// read. Empty slots load the mappings the instrument had when it was made.
//
// Message thread only; no Component. While a slot is applied, saving stays off until the change
// notifications of the new mappings (posted by the panel) have run, so they do not store the
// mappings back half-applied; a message posted after them turns saving on again.
class CCPresetController
{
public:
    CCPresetController(CCLearnManager& ccLearn, PresetSlotStore& slots, PresetPanel& panel);

    // The window is writing parameters itself; nothing is saved meanwhile.
    std::function<bool()> parameterApplySuppressed;

    CCPresetManager::CCPresetData buildCCPresetData() const;
    const CCPresetManager::CCPresetData& getDefaultCCPresetData() const noexcept
    {
        return defaultCCPresetData;
    }

    void applyCCPresetData(const CCPresetManager::CCPresetData& data);
    // Slot from the instance, else from its file, else the defaults; clicking the active one reloads it.
    void loadCCPresetSlot(int slot);
    void saveActiveCCPreset();
    // The slot a host restore made active: shown and remembered; its mappings are already in use.
    void adoptActiveSlot(int slot);

    int getActiveCCPresetIndex() const noexcept { return activeCCPresetIndex; }
    bool isApplyingCCPreset() const noexcept { return savingSuppressed; }

private:
    CCLearnManager& ccLearn;
    PresetSlotStore& slots;
    PresetPanel& panel;

    int activeCCPresetIndex = 1;
    bool savingSuppressed = false;
    CCPresetManager::CCPresetData defaultCCPresetData;

    JUCE_DECLARE_WEAK_REFERENCEABLE(CCPresetController)
    JUCE_DECLARE_NON_COPYABLE(CCPresetController)
};
