#pragma once

#include "editor/OptionsColumn.h"
#include "presets/CCLearnManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The settings panel's MIDI CC learn table: one row per learnable control, knobs and sliders
// first, then buttons and toggles. A row shows the control, its controller number ("--" when
// none), LISTEN (arm the control; the next controller message is assigned to it) and RESET
// (forget its mapping). updateDisplay re-reads the manager; the panel calls it after every change.
class CCLearnRows
{
public:
    using ControlID = CCLearnManager::ControlID;

    // The rows' order: continuous controls, then buttons.
    static const std::vector<ControlID>& order();

    CCLearnRows(CCLearnManager& ccLearn, juce::Component& content);
    ~CCLearnRows();

    void addRows(OptionsColumn& column);
    void updateDisplay();

private:
    struct Row;

    void listenClicked(ControlID control);
    void addSubHeader(OptionsColumn& column, juce::Label& header);

    CCLearnManager& ccLearn;
    juce::Label knobsHeader, buttonsHeader;
    std::vector<std::unique_ptr<Row>> rows;

    JUCE_DECLARE_NON_COPYABLE(CCLearnRows)
};
