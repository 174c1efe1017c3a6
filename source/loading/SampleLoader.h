#pragma once

#include "loading/AudioFileDecoder.h"
#include "loading/PreloadResult.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// Turns a file into a sample ready to install, the same way for the preload worker and for a host
// state restore: refuses anything but a regular file, decodes it (a Renoise instrument through its
// importer), guesses its tempo, hashes its content and finds its slices (slice store, then Renoise
// or OP-1 markers, then even).
class SampleLoader
{
public:
    using StopCheck = AudioFileDecoder::StopCheck;

    // A failed or stopped load returns success == false and only the file set.
    static PreloadResult load(juce::AudioFormatManager& formats, const juce::File& file, int defaultNumSlices,
                              const StopCheck& shouldStop = {});

    // Positions as the engine wants them: finite, clamped to [0, 1], ascending, no duplicates.
    static std::vector<float> sortedUniquePositions(std::vector<float> positions);

    // More even slices than this are not asked for by anything sane.
    static constexpr int maxEvenSlices = 4096;
};
