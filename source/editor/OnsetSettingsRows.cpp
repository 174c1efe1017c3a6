/*
 * Builds the onset-detection controls, translates between them and a SliceAnalyzerOptions, and
 * reports the user's changes. The controls themselves hold the settings; no second copy is kept,
 * so get() reads them afresh on each call. get() and show() mirror each other: a new setting has
 * to be added to both, given a start value in the constructor, and put in one of the callback
 * loops there.
 */
#include "editor/OnsetSettingsRows.h"

#include "editor/OptionsControls.h"
#include "presets/OnsetSettingsState.h"
#include "presets/PresetPanel.h"

namespace
{
// The range has to come before the value, because a slider clamps a value to the range it has at
// that moment: 80 set on JUCE's initial 0 to 10 would end up as 10. The step of 1.0 keeps values
// whole, and a double click brings back `initial`.
void setRange(juce::Slider& slider, double start, double end, double initial)
{
    slider.setRange(start, end, 1.0);
    slider.setValue(initial, juce::dontSendNotification);
    slider.setDoubleClickReturnValue(true, initial);
}
} // namespace

OnsetSettingsRows::OnsetSettingsRows(juce::Component& content)
{
    using namespace OptionsControls;
    // In the order of the method ids.
    setupComboBox(method, methodLabel, content, "options.onsetMethod", "METHOD",
                  {"HFC (HIGH FREQUENCY CONTENT)", "ENERGY", "COMPLEX DOMAIN", "PHASE", "WEIGHTED PHASE",
                   "SPECTRAL DIFFERENCE", "KULLBACK-LIEBLER", "MODIFIED KULLBACK-LIEBLER", "SPECTRAL FLUX",
                   "CONSENSUS (ALL METHODS)"});
    // Ids count from 1, since a JUCE combo box uses 0 for "nothing selected". This picks HFC.
    method.setSelectedId(1, juce::dontSendNotification);

    setupToggle(optimize, content, "options.onsetOptimize", "OPTIMIZE ONSET POSITIONS");
    optimize.setToggleState(true, juce::dontSendNotification);
    // Item ids are the refinements' order plus one.
    setupComboBox(refinement, refinementLabel, content, "options.onsetRefinement", "REFINEMENT",
                  {"ATTACK START", "VARIANCE SPLIT"});
    refinement.setSelectedId(1, juce::dontSendNotification);
    setupSlider(optimizeWindow, optimizeWindowLabel, content, "options.onsetOptimizeWindow",
                "OPTIMIZE WINDOW (MS)");
    setRange(optimizeWindow, 10.0, 500.0, PresetPanel::defaultOnsetSettings().optimizeWindowMs);
    setupSlider(consensusCluster, consensusClusterLabel, content, "options.onsetConsensusCluster",
                "MIN CONSENSUS CLUSTER SIZE");
    // The upper end, 9, equals the number of single methods listed before CONSENSUS in the method
    // box.
    setRange(consensusCluster, 1.0, 9.0, 3.0);
    setupToggle(useMinimumSpacing, content, "options.onsetUseMinimumSpacing", "USE MINIMUM SPACING FILTER");
    setupSlider(minimumSpacing, minimumSpacingLabel, content, "options.onsetMinimumSpacing",
                "MINIMUM SPACING (MS)");
    setRange(minimumSpacing, 10.0, 500.0, 80.0);
    const auto defaults = PresetPanel::defaultOnsetSettings();
    setupToggle(snapAutoSlices, content, "options.snapAutoSlices", "SNAP AUTO SLICES TO ZERO CROSSINGS");
    snapAutoSlices.setToggleState(defaults.snapToZeroCrossings, juce::dontSendNotification);
    setupToggle(snapMarkers, content, "options.snapMarkers", "SNAP MARKERS TO ZERO CROSSINGS");
    snapMarkers.setToggleState(defaults.snapHandEdits, juce::dontSendNotification);

    // Hooked up last, after the start values are in. The lambdas keep `this`, which stays valid
    // because the class can't be copied and owns the controls that hold them. A slider can report
    // many values in one drag, so onChange should cope with being called repeatedly.
    for (auto* box : {&method, &refinement})
        box->onChange = [this] { changed(); };
    for (auto* toggle : {&optimize, &useMinimumSpacing, &snapAutoSlices, &snapMarkers})
        toggle->onClick = [this] { changed(); };
    for (auto* slider : {&optimizeWindow, &consensusCluster, &minimumSpacing})
        slider->onValueChange = [this] { changed(); };
}

// All control callbacks end here. onChange is looked up at the moment of the change, so the owner
// may assign it after construction; the check matters because calling an empty std::function
// throws.
void OnsetSettingsRows::changed()
{
    if (onChange)
        onChange();
}

// The order of these calls is the order of the rows from top to bottom.
void OnsetSettingsRows::addRows(OptionsColumn& column)
{
    using OptionsControls::addLabelledRow;
    using OptionsControls::addToggleRow;
    addLabelledRow(column, methodLabel, method);
    addToggleRow(column, optimize);
    addLabelledRow(column, refinementLabel, refinement);
    addLabelledRow(column, optimizeWindowLabel, optimizeWindow);
    addLabelledRow(column, consensusClusterLabel, consensusCluster);
    addToggleRow(column, useMinimumSpacing);
    addLabelledRow(column, minimumSpacingLabel, minimumSpacing);
    addToggleRow(column, snapAutoSlices);
    addToggleRow(column, snapMarkers);
}

// Turns the item id into the stored method string; show() goes the other way with idForMethod, so
// the two mappings must agree.
juce::String OnsetSettingsRows::getOnsetMethod() const
{
    return OnsetSettingsState::methodForId(method.getSelectedId());
}

Onsets::SliceAnalyzerOptions OnsetSettingsRows::get() const
{
    Onsets::SliceAnalyzerOptions settings;
    settings.method = getOnsetMethod();
    settings.optimize = optimize.getToggleState();
    settings.optimizeWindowMs = optimizeWindow.getValue();
    // The slider works in doubles, but its step of 1 from a start of 1 yields whole numbers, so
    // the cast drops nothing: 3.0 becomes 3.
    settings.consensusCluster = static_cast<int>(consensusCluster.getValue());
    settings.useMinimumSpacing = useMinimumSpacing.getToggleState();
    settings.minimumSpacingMs = minimumSpacing.getValue();
    // Id 2 is VARIANCE SPLIT; any other id, even 0 for no selection, counts as attack start.
    settings.refinement =
        refinement.getSelectedId() == 2 ? Onsets::Refinement::varianceSplit : Onsets::Refinement::attackStart;
    settings.snapToZeroCrossings = snapAutoSlices.getToggleState();
    settings.snapHandEdits = snapMarkers.getToggleState();
    return settings;
}

// Nothing here notifies, so showing stored settings doesn't come back through changed() as if the
// user had made an edit. The sliders still clamp and round what they are given: a minimum spacing
// of 600 shows as 500 and 80.4 as 80, and get() then returns those values.
void OnsetSettingsRows::show(const Onsets::SliceAnalyzerOptions& settings)
{
    method.setSelectedId(OnsetSettingsState::idForMethod(settings.method), juce::dontSendNotification);
    optimize.setToggleState(settings.optimize, juce::dontSendNotification);
    optimizeWindow.setValue(settings.optimizeWindowMs, juce::dontSendNotification);
    consensusCluster.setValue(settings.consensusCluster, juce::dontSendNotification);
    useMinimumSpacing.setToggleState(settings.useMinimumSpacing, juce::dontSendNotification);
    minimumSpacing.setValue(settings.minimumSpacingMs, juce::dontSendNotification);
    refinement.setSelectedId(settings.refinement == Onsets::Refinement::varianceSplit ? 2 : 1,
                             juce::dontSendNotification);
    snapAutoSlices.setToggleState(settings.snapToZeroCrossings, juce::dontSendNotification);
    snapMarkers.setToggleState(settings.snapHandEdits, juce::dontSendNotification);
}
