#pragma once

#include "editor/OptionsColumn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The foot of the settings panel: the version and what the instrument is built with that is not
// ours (the time-stretching library and the title font), and where the knob pictures come from.
class OptionsFooter
{
public:
    explicit OptionsFooter(juce::Component& content);

    static juce::String versionText();
    static const std::array<const char*, 3>& creditTexts();

    void addRows(OptionsColumn& column);

private:
    juce::Label version;
    std::array<juce::Label, 3> credits;

    JUCE_DECLARE_NON_COPYABLE(OptionsFooter)
};
