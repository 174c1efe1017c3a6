#pragma once

#include "editor/OptionsColumn.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The settings panel's rows that show host parameters: output, stutter, time-stretch, sequencer
// and break permissions. Each control is attached to its parameter and takes range, step and
// default from it; a change reaches the window through the parameter tree. The break permissions
// also call onBreakPermissionChanged, since they belong to the preset and the per-file state.
class BoundSettingsRows
{
public:
    static constexpr const char* output = "OUTPUT";
    static constexpr const char* stutter = "STUTTER SETTINGS";
    static constexpr const char* timestretch = "TIMESTRETCH";
    static constexpr const char* sequencer = "SEQUENCER SETTINGS";
    static constexpr const char* breakSettings = "BREAK SETTINGS";

    BoundSettingsRows(juce::AudioProcessorValueTreeState& parameters, juce::Component& content);
    ~BoundSettingsRows();

    std::function<void()> onBreakPermissionChanged;

    // The rows of one section, in order, below whatever the column holds.
    void addSectionRows(OptionsColumn& column, const juce::String& section);

private:
    struct Row;
    std::vector<std::unique_ptr<Row>> rows;

    JUCE_DECLARE_NON_COPYABLE(BoundSettingsRows)
};
