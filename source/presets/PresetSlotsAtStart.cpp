/*
 * Chooses the active preset and CC preset slots, fills the instance's slots when it has none, then
 * loads the active pair. The choice comes before the fill because fillSlots must know which slots
 * take the restored sound and mappings. The loads come last so that they find the slots already
 * filled.
 */
#include "presets/PresetSlotsAtStart.h"

namespace PresetSlotsAtStart
{
namespace
{
// The store reads 0 for an active slot nobody recorded; that becomes slot 1.
int orFirst(int slot)
{
    return slot > 0 ? slot : 1;
}

void fillSlots(PresetController& presets, CCPresetController& ccPresets, PresetSlotStore& slots,
               SessionFile::ActiveSlots active, bool hostStateRestored)
{
    const PresetManager presetFiles;
    const CCPresetManager ccPresetFiles;
    for (int slot = 1; slot <= PresetManager::numSlots; ++slot)
    {
        // The two kinds are decided separately. After a host restore with preset 3 and CC preset 5
        // active, slot 3 takes the current sound, but CC slot 3 still comes from its file or the
        // defaults.
        if (hostStateRestored && slot == active.preset)
            slots.setPresetSlot(slot, presets.buildPresetData());
        else
            slots.setPresetSlot(slot, presetFiles.loadPreset(slot).value_or(presets.getDefaultPresetData()));

        if (hostStateRestored && slot == active.ccPreset)
            slots.setCCPresetSlot(slot, ccPresets.buildCCPresetData());
        else
            slots.setCCPresetSlot(
                slot, ccPresetFiles.loadPreset(slot).value_or(ccPresets.getDefaultCCPresetData()));
    }
    slots.setActivePresetIndex(active.preset);
    slots.setActiveCCPresetIndex(active.ccPreset);
}
} // namespace

SessionFile::ActiveSlots open(PresetController& presets, CCPresetController& ccPresets,
                              PresetSlotStore& slots, const SessionFile::Stored& session,
                              bool hostStateRestored)
{
    std::optional<SessionFile::ActiveSlots> fromInstance;
    if (slots.hasPresetState())
        fromInstance = SessionFile::ActiveSlots{orFirst(slots.getActivePresetIndex()),
                                                orFirst(slots.getActiveCCPresetIndex())};
    const auto active = SessionFile::activeSlotsAtStart(fromInstance, session);

    if (!slots.hasPresetState())
        fillSlots(presets, ccPresets, slots, active, hostStateRestored);

    presets.loadPresetSlot(active.preset);
    ccPresets.loadCCPresetSlot(active.ccPreset);
    return active;
}
} // namespace PresetSlotsAtStart
