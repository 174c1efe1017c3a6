#pragma once

#include "presets/PresetPanel.h"

// What the settings panel shows (onset settings, the tooltip switch, the active slots), kept by
// the instrument so presets work with no window open. An open panel is attached: it is shown
// everything at once and every later change; its own edits come back through takeFromView().
// Message thread only.
class PresetPanelState final : public PresetPanel
{
public:
    Onsets::SliceAnalyzerOptions getOnsetSettings() const override { return onsets; }
    void showOnsetSettings(const Onsets::SliceAnalyzerOptions& settings) override
    {
        onsets = settings;
        if (view != nullptr)
            view->showOnsetSettings(settings);
    }

    bool areTooltipsDisabled() const override { return tooltipsDisabled; }
    void showTooltipsDisabled(bool disabled) override
    {
        tooltipsDisabled = disabled;
        if (view != nullptr)
            view->showTooltipsDisabled(disabled);
    }

    void showPresetSlot(int slot) override
    {
        presetSlot = slot;
        if (view != nullptr)
            view->showPresetSlot(slot);
    }
    void showCCPresetSlot(int slot) override
    {
        ccPresetSlot = slot;
        if (view != nullptr)
            view->showCCPresetSlot(slot);
    }

    // Null detaches. The panel must detach before it is destroyed.
    void attach(PresetPanel* panel)
    {
        view = panel;
        if (view == nullptr)
            return;
        view->showOnsetSettings(onsets);
        view->showTooltipsDisabled(tooltipsDisabled);
        view->showPresetSlot(presetSlot);
        view->showCCPresetSlot(ccPresetSlot);
    }

    // The attached panel's controls changed: they hold the settings now.
    void takeFromView()
    {
        if (view == nullptr)
            return;
        onsets = view->getOnsetSettings();
        tooltipsDisabled = view->areTooltipsDisabled();
    }

private:
    PresetPanel* view = nullptr;
    Onsets::SliceAnalyzerOptions onsets = defaultOnsetSettings();
    bool tooltipsDisabled = false;
    int presetSlot = 1;
    int ccPresetSlot = 1;
};
