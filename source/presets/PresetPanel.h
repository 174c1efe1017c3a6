#pragma once

#include "analysis/SliceAnalyzerOptions.h"

// What the preset operations read from, and show in, the settings panel: the onset settings, the
// tooltip switch and the two rows of slot buttons. "Show" never notifies the panel's own handlers.
class PresetPanel
{
public:
    virtual ~PresetPanel() = default;

    // What the panel offers before anyone changes it: positions refined within 10 ms, no spacing
    // filter.
    static Onsets::SliceAnalyzerOptions defaultOnsetSettings()
    {
        Onsets::SliceAnalyzerOptions settings;
        settings.optimizeWindowMs = 10.0;
        settings.useMinimumSpacing = false;
        return settings;
    }

    virtual Onsets::SliceAnalyzerOptions getOnsetSettings() const = 0;
    virtual void showOnsetSettings(const Onsets::SliceAnalyzerOptions& settings) = 0;

    virtual bool areTooltipsDisabled() const = 0;
    virtual void showTooltipsDisabled(bool disabled) = 0;

    // Exactly the button of `slot` (1 to 8) is on afterwards.
    virtual void showPresetSlot(int slot) = 0;
    virtual void showCCPresetSlot(int slot) = 0;
};
