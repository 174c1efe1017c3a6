#pragma once

#include <juce_core/juce_core.h>

namespace Onsets
{
// The onset settings of auto-slicing.
struct SliceAnalyzerOptions
{
    int targetCount = 8;
    bool optimize = true;
    double optimizeWindowMs = 100.0;
    juce::String method = "hfc";
    int consensusCluster = 3;
    bool useMinimumSpacing = true;
    double minimumSpacingMs = 80.0;
};
} // namespace Onsets
