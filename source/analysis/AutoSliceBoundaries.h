#pragma once

#include "analysis/SliceAnalyzerOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <optional>
#include <vector>

struct AutoSliceResult
{
    bool success = false;
    std::vector<float> boundaries;
};

// Turns a mono signal into exactly targetCount + 1 slice boundaries placed on its hits.
class AutoSliceBoundaries
{
public:
    using ExitCheck = std::function<bool()>;

    // The whole job; nothing when shouldExit turned true before it finished. `audio` (the break,
    // as long as `samples`) is where boundaries find their zero crossings, its channels mixed;
    // without it they find them in `samples`.
    static std::optional<AutoSliceResult> compute(const std::vector<double>& samples, double sampleRate,
                                                  const Onsets::SliceAnalyzerOptions& options,
                                                  const ExitCheck& shouldExit = {});
    static std::optional<AutoSliceResult> compute(const std::vector<double>& samples,
                                                  const juce::AudioBuffer<float>& audio, double sampleRate,
                                                  const Onsets::SliceAnalyzerOptions& options,
                                                  const ExitCheck& shouldExit = {});

    // Onset times of the chosen method ("consensus", a method name, or "" for "hfc").
    static std::vector<double> detect(const std::vector<double>& samples, double sampleRate,
                                      const Onsets::SliceAnalyzerOptions& options,
                                      const ExitCheck& shouldExit = {});
    // Moves each onset to the split of its window with the largest rise in variance.
    static std::vector<double> refine(const std::vector<double>& samples, double sampleRate,
                                      const std::vector<double>& onsets, double windowMs);
    // The chosen refinement of the options (which must have `optimize` on to be asked).
    static std::vector<double> refineAsChosen(const std::vector<double>& samples, double sampleRate,
                                              const std::vector<double>& onsets,
                                              const Onsets::SliceAnalyzerOptions& options);
    // Every inner boundary onto its nearest zero crossing of the audio (its channels mixed), never
    // onto or past a neighbour.
    static std::vector<float> snapToZeroCrossings(std::vector<float> boundaries,
                                                  const juce::AudioBuffer<float>& audio, double sampleRate);
    // Keeps the first onset and every later one at least spacingMs after the last kept one.
    static std::vector<double> applyMinimumSpacing(const std::vector<double>& onsets, double spacingMs);
    // 0, each onset as a fraction of the length, 1; normalised and thinned like a slice map.
    static std::vector<float> toBoundaries(const std::vector<double>& onsets, double sampleRate, int length);
    // Clamp, sort, de-duplicate, add the ends, drop boundaries closer than 50 ms of audio.
    static std::vector<float> normalise(std::vector<float> positions, double sampleRate, int length);
    // Exactly max(2, targetCount + 1) boundaries from 0 to 1.
    static std::vector<float> fitToTarget(std::vector<float> boundaries, int targetCount);
};
