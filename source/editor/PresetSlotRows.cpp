/*
 * Creates the slot buttons and reports their clicks through callbacks, with slots numbered from 1.
 * The stored slot numbers change only in showPresetSlot() and showCCPresetSlot(), not on a click.
 * The functions handed to the column refer to this object's buttons, so it must outlive the
 * column's layouts.
 */
#include "editor/PresetSlotRows.h"

#include "editor/OptionsControls.h"

PresetSlotRows::PresetSlotRows(juce::Component& content)
{
    for (int i = 0; i < numSlots; ++i)
    {
        // Captured by value in the click handlers, which run long after the loop has ended. Index
        // 0 gives slot 1, with ids "options.preset1" and "options.cc1".
        const int slot = i + 1;
        auto& preset = presetButtons[static_cast<size_t>(i)];
        OptionsControls::setupTextButton(preset, content, "options.preset" + juce::String(slot),
                                         "PRESET " + juce::String(slot));
        preset.onClick = [this, slot]
        {
            if (onPresetSelected)
                onPresetSelected(slot);
        };

        auto& cc = ccPresetButtons[static_cast<size_t>(i)];
        OptionsControls::setupTextButton(cc, content, "options.cc" + juce::String(slot),
                                         "CC " + juce::String(slot));
        cc.onClick = [this, slot]
        {
            if (onCCPresetSelected)
                onCCPresetSelected(slot);
        };
    }

    OptionsControls::setupTextButton(initializePreset, content, "options.initializePreset",
                                     "INITIALIZE PRESET");
    initializePreset.onClick = [this]
    {
        if (onInitializePreset)
            onInitializePreset();
    };
    OptionsControls::setupTextButton(clearAllMappings, content, "options.clearAllMappings",
                                     "CLEAR ALL MAPPINGS");
    clearAllMappings.onClick = [this]
    {
        if (onClearAllMappings)
            onClearAllMappings();
    };

    // Highlights slot 1 in both groups, from the members' defaults, once the buttons exist.
    showPresetSlot(presetSlot);
    showCCPresetSlot(ccPresetSlot);
}

void PresetSlotRows::addSlotRow(OptionsColumn& column, SlotButtons& buttons)
{
    column.addRow(OptionsColumn::rowHeight,
                  [&buttons](juce::Rectangle<int> area)
                  {
                      for (int i = 0; i < numSlots; ++i)
                          buttons[static_cast<size_t>(i)].setBounds(
                              OptionsColumn::slotButton(area, i, numSlots));
                  });
}

void PresetSlotRows::addRows(OptionsColumn& column)
{
    const auto wideButton = [&column](juce::TextButton& button)
    {
        // The inner function captures only the button, a member, because it is called after this
        // helper and its column reference have gone out of scope.
        column.addRow(OptionsColumn::rowHeight, [&button](juce::Rectangle<int> area)
                      { button.setBounds(area.withWidth(OptionsColumn::labelWidth)); });
    };
    addSlotRow(column, presetButtons);
    wideButton(initializePreset);
    addSlotRow(column, ccPresetButtons);
    wideButton(clearAllMappings);
}

// Visits every button, so the previous slot goes off as the new one goes on: slot 3 sets index 2
// and clears the rest. No notification is sent, so the click handlers don't run.
void PresetSlotRows::showSlot(SlotButtons& buttons, int slot)
{
    for (int i = 0; i < numSlots; ++i)
        buttons[static_cast<size_t>(i)].setToggleState(i + 1 == slot, juce::dontSendNotification);
}

void PresetSlotRows::showPresetSlot(int slot)
{
    // Clamping keeps exactly one button on and the getter within range: 0 becomes 1, and 12
    // becomes 8.
    presetSlot = juce::jlimit(1, numSlots, slot);
    showSlot(presetButtons, presetSlot);
}

void PresetSlotRows::showCCPresetSlot(int slot)
{
    ccPresetSlot = juce::jlimit(1, numSlots, slot);
    showSlot(ccPresetButtons, ccPresetSlot);
}
