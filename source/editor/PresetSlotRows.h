#pragma once

#include "editor/OptionsColumn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The settings panel's slot rows: eight preset buttons, INITIALIZE PRESET, eight CC preset buttons
// and CLEAR ALL MAPPINGS. The buttons only report clicks; which slot shows as on is set from outside
// (the slot operations decide what a click does).
class PresetSlotRows
{
public:
    static constexpr int numSlots = 8;

    explicit PresetSlotRows(juce::Component& content);

    std::function<void(int slot)> onPresetSelected;
    std::function<void()> onInitializePreset;
    std::function<void(int slot)> onCCPresetSelected;
    std::function<void()> onClearAllMappings;

    void addRows(OptionsColumn& column);

    void showPresetSlot(int slot);
    void showCCPresetSlot(int slot);
    int getPresetSlot() const noexcept { return presetSlot; }
    int getCCPresetSlot() const noexcept { return ccPresetSlot; }

private:
    using SlotButtons = std::array<juce::TextButton, numSlots>;

    static void addSlotRow(OptionsColumn& column, SlotButtons& buttons);
    static void showSlot(SlotButtons& buttons, int slot);

    SlotButtons presetButtons, ccPresetButtons;
    juce::TextButton initializePreset, clearAllMappings;
    int presetSlot = 1, ccPresetSlot = 1;

    JUCE_DECLARE_NON_COPYABLE(PresetSlotRows)
};
