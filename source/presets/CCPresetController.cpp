/*
 * Moves controller mappings between the learn manager and the active slot of the store. Loading
 * records the clamped slot number here, in the panel and in the store before it chooses and
 * applies the data. Saving goes the other way and does nothing while an apply is still settling.
 */
#include "presets/CCPresetController.h"

#include <juce_events/juce_events.h>

namespace
{
int clampSlot(int slot)
{
    return juce::jlimit(1, CCPresetManager::numSlots, slot);
}
} // namespace

// The defaults member is declared after ccLearn, so that reference is already bound when
// buildCCPresetData reads the mappings here.
CCPresetController::CCPresetController(CCLearnManager& learn, PresetSlotStore& store,
                                       PresetPanel& settingsPanel)
    : ccLearn(learn), slots(store), panel(settingsPanel), defaultCCPresetData(buildCCPresetData())
{
}

CCPresetManager::CCPresetData CCPresetController::buildCCPresetData() const
{
    return {ccLearn.getState()};
}

void CCPresetController::applyCCPresetData(const CCPresetManager::CCPresetData& data)
{
    // Set before setState, which calls onChange at once.
    savingSuppressed = true;
    // A slot without a mapping tree keeps the mappings there are.
    if (data.ccMappings.isValid())
        ccLearn.setState(data.ccMappings);

    // The message may run after the controller is destroyed; the weak reference then yields null.
    juce::WeakReference<CCPresetController> weakThis(this);
    juce::MessageManager::callAsync(
        [weakThis]
        {
            if (auto* self = weakThis.get())
                self->savingSuppressed = false;
        });

    panel.showCCPresetSlot(clampSlot(activeCCPresetIndex));
}

void CCPresetController::loadCCPresetSlot(int slot)
{
    slot = clampSlot(slot);
    activeCCPresetIndex = slot;
    panel.showCCPresetSlot(slot);
    slots.setActiveCCPresetIndex(slot);

    auto data = CCPresetManager::deserializePreset(slots.copyCCPresetSlot(slot));
    if (!data)
        data = CCPresetManager().loadPreset(slot);
    if (!data)
        data = defaultCCPresetData;

    applyCCPresetData(*data);
    // Written directly, since saveActiveCCPreset is still suppressed here. A slot filled from its
    // file or the defaults thus reaches the store.
    slots.setCCPresetSlot(slot, *data);
}

void CCPresetController::adoptActiveSlot(int slot)
{
    slot = clampSlot(slot);
    activeCCPresetIndex = slot;
    panel.showCCPresetSlot(slot);
    slots.setActiveCCPresetIndex(slot);
}

void CCPresetController::saveActiveCCPreset()
{
    if (savingSuppressed || (parameterApplySuppressed && parameterApplySuppressed()))
        return;
    slots.setCCPresetSlot(activeCCPresetIndex, buildCCPresetData());
    slots.setActiveCCPresetIndex(activeCCPresetIndex);
}
