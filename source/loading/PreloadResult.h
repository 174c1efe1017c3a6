#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// Everything a finished load hands to the message thread; never modified once posted.
struct PreloadResult
{
    bool success = false;
    juce::AudioBuffer<float> buffer;
    double sampleRate = 44100.0;
    double detectedBPM = 0.0;
    std::vector<float> slicePositions; // ascending, unique, within [0, 1]
    juce::ValueTree parameterState;
    juce::ValueTree customSettings;
    juce::String fileHash;
    juce::int64 fileSize = -1; // bytes; negative when the file could not be read
    juce::File file;
    juce::int64 requestId = 0;
};
