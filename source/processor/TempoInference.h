#pragma once

#include <juce_core/juce_core.h>

// Guesses a sample's tempo. Both return 0 for "unknown", which leaves the sample tempo unchanged;
// callers try the file name first and fall back to the duration.
class TempoInference
{
public:
    // The first 100..200 number written right after or right before "bpm" (any case), joined
    // to it by nothing or by runs of '_', '-' and ' '.
    static double detectBPMFromFilename(const juce::String& fileName);

    // Treats the loop as 2 to 64 beats and prefers the most typical breakbeat tempo.
    static double estimateBPMFromDuration(double durationSeconds);
};
