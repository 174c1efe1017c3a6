#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

// Offline time-stretch at unchanged pitch with Rubber Band.
class PitchPreserveRenderer
{
public:
    static constexpr int blockSize = 8192;
    static constexpr double minimumRatio = 0.25;
    static constexpr double maximumRatio = 4.0;
    // Room beyond length x ratio for what the stretcher delivers past the nominal length.
    static constexpr int outputHeadroom = 4096;

    // Renders source at timeRatio (new duration / old duration, clamped to 0.25..4). Returns an
    // empty buffer when there is nothing to render, and nullptr when shouldExit turned true first;
    // it is polled between blocks and while the stretcher finishes.
    static std::unique_ptr<juce::AudioBuffer<float>> render(const juce::AudioBuffer<float>& source,
                                                            double sampleRate, double timeRatio,
                                                            const std::function<bool()>& shouldExit = {});

    static double clampRatio(double timeRatio) noexcept;
};
