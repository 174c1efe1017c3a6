#pragma once

#include "analysis/SliceAnalyzerOptions.h"

#include <juce_data_structures/juce_data_structures.h>

// The "OnsetSettings" tree that presets and the slice store keep, and the numbering of the onset
// methods in the settings panel's selector (ids 1 to 10). Unknown ids and names read as "hfc".
namespace OnsetSettingsState
{
constexpr int numMethods = 10;

juce::String methodForId(int itemId);
int idForMethod(const juce::String& method);

// "attack" and "variance"; any other name reads as "attack".
juce::String refinementName(Onsets::Refinement refinement);
Onsets::Refinement refinementForName(const juce::String& name);

// Every setting but the target count: the six of the detection, then the kind of refinement
// ("refinement") and the two snaps ("snapAutoSlices", "snapMarkers").
juce::ValueTree toTree(const Onsets::SliceAnalyzerOptions& settings);

// `current` with every setting the tree holds replaced. Anything but an "OnsetSettings" tree
// leaves it as it is. A tree written before the refinement could be chosen or boundaries snapped
// has none of the last three: "optimize" on then refines in whichever way is chosen now.
Onsets::SliceAnalyzerOptions applyTree(const juce::ValueTree& tree, Onsets::SliceAnalyzerOptions current);
} // namespace OnsetSettingsState
