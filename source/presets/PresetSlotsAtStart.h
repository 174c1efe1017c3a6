#pragma once

#include "presets/CCPresetController.h"
#include "presets/PresetController.h"
#include "presets/SessionFile.h"

// What the instrument does with its slots as it is made and after a host restore: it opens the
// active preset and CC preset slots, those the instance recorded when it has slots of its own,
// else the session file's. An instance without slots (a new plug-in) first gets all sixteen
// filled: every slot from its preset file or the defaults, except that after a host restore the
// active slots take the restored sound and mappings, so nothing replaces them.
namespace PresetSlotsAtStart
{
SessionFile::ActiveSlots open(PresetController& presets, CCPresetController& ccPresets,
                              PresetSlotStore& slots, const SessionFile::Stored& session,
                              bool hostStateRestored);
} // namespace PresetSlotsAtStart
