#pragma once

#include <juce_core/juce_core.h>

namespace Onsets
{
// How `optimize` moves a detected onset.
enum class Refinement
{
    attackStart,  // back to the quiet point before its hit's rise, then onto a zero crossing
    varianceSplit // to the split of its window with the largest rise in variance
};

// The onset settings of auto-slicing, and how boundaries placed by hand or by AUTO snap.
struct SliceAnalyzerOptions
{
    int targetCount = 8;
    bool optimize = true;
    double optimizeWindowMs = 100.0;
    juce::String method = "hfc";
    int consensusCluster = 3;
    bool useMinimumSpacing = true;
    double minimumSpacingMs = 80.0;
    Refinement refinement = Refinement::attackStart;
    // AUTO's boundaries go to the nearest zero crossing (the attack refinement does so anyway).
    bool snapToZeroCrossings = false;
    // Markers moved or added by hand do; the analysis never reads this.
    bool snapHandEdits = true;
};
} // namespace Onsets
