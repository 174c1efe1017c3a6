#pragma once

#include "editor/WaveformViewport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// One peak (the largest absolute sample over all channels) per pixel column of the visible part of
// a buffer. Rebuilding reads every visible sample, so it happens only when the width, the view or
// the buffer changes, never when the view merely repaints.
class WaveformPeakCache
{
public:
    void rebuild(const juce::AudioBuffer<float>* buffer, int width, const WaveformViewport& view);

    const std::vector<float>& peaks() const noexcept { return columns; }
    int cachedWidth() const noexcept { return width; }
    // How often rebuild() has run, for checking that repaints leave the cache alone.
    int buildCount() const noexcept { return builds; }

private:
    std::vector<float> columns;
    int width = 0;
    int builds = 0;
};
