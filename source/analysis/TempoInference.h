#pragma once

#include <juce_core/juce_core.h>

// Guesses a sample's tempo. Each returns 0 for "unknown", which leaves the sample tempo unchanged.
class TempoInference
{
public:
    // The tempo written in the file name, else the one the duration suggests.
    static double guessBPM(const juce::String& fileName, double durationSeconds);

    // The first 100..200 number written right after or right before "bpm" (any case), joined
    // to it by nothing or by runs of '_', '-' and ' '.
    static double detectBPMFromFilename(const juce::String& fileName);

    // Treats the loop as 2 to 64 beats and prefers the most typical breakbeat tempo.
    static double estimateBPMFromDuration(double durationSeconds);
};
