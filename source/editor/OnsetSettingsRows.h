#pragma once

#include "analysis/SliceAnalyzerOptions.h"
#include "editor/OptionsColumn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The settings panel's onset-detection rows: plain controls (no parameters) that auto-slicing
// and the marker edits read and that presets and the per-file state store. A change by the user calls
// onChange; show() sets them silently.
class OnsetSettingsRows
{
public:
    explicit OnsetSettingsRows(juce::Component& content);

    std::function<void()> onChange;

    void addRows(OptionsColumn& column);

    // The settings as shown (the target count is left at its default).
    Onsets::SliceAnalyzerOptions get() const;
    void show(const Onsets::SliceAnalyzerOptions& settings);

    // The method string of the selected item.
    juce::String getOnsetMethod() const;

private:
    void changed();

    juce::ComboBox method;
    juce::Label methodLabel;
    juce::ToggleButton optimize;
    juce::ComboBox refinement;
    juce::Label refinementLabel;
    juce::Slider optimizeWindow;
    juce::Label optimizeWindowLabel;
    juce::Slider consensusCluster;
    juce::Label consensusClusterLabel;
    juce::ToggleButton useMinimumSpacing;
    juce::Slider minimumSpacing;
    juce::Label minimumSpacingLabel;
    juce::ToggleButton snapAutoSlices;
    juce::ToggleButton snapMarkers;

    JUCE_DECLARE_NON_COPYABLE(OnsetSettingsRows)
};
