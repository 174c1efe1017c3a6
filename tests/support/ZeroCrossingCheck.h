#pragma once

#include "engine/SliceMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Whether the sample a boundary starts on is zero in the mix of a stereo break, or the nearer to
// zero of the pair around a sign change: where a snapped marker must land.
inline bool startsOnZeroOfTheMix(const juce::AudioBuffer<float>& audio, float boundary)
{
    const int s = SliceMap::toSample(boundary, audio.getNumSamples());
    auto mix = [&](int i) { return 0.5f * (audio.getSample(0, i) + audio.getSample(1, i)); };
    if (mix(s) == 0.0f)
        return true;
    for (const int n : {s - 1, s + 1})
        if (n >= 0 && n < audio.getNumSamples() && (mix(n) > 0.0f) != (mix(s) > 0.0f) &&
            std::abs(mix(s)) <= std::abs(mix(n)))
            return true;
    return false;
}
