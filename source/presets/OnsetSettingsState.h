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

// The six settings; the target count is not one of them.
juce::ValueTree toTree(const Onsets::SliceAnalyzerOptions& settings);

// `current` with every setting the tree holds replaced. Anything but an "OnsetSettings" tree
// leaves it as it is.
Onsets::SliceAnalyzerOptions applyTree(const juce::ValueTree& tree, Onsets::SliceAnalyzerOptions current);
} // namespace OnsetSettingsState
