#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// Where a slice boundary goes so that the slice starts without a click: the nearest sample within
// ±2 ms at which the break (its channels mixed) crosses zero, or the quietest sample there when it
// crosses nowhere. A boundary's sample is position × length, truncated; positions are stored with
// 6 decimals, so a snapped position is chosen to name the same sample after that round trip.
class ZeroCrossingSnap
{
public:
    static constexpr double radiusSeconds = 0.002;

    // A snapped sample index in [0, length): the nearest zero crossing to `index` within `radius`
    // samples (of the pair around a sign change, the sample nearer zero; an exact zero is one), else
    // the quietest sample in reach. Ties go to the nearer sample, then the earlier one.
    static int64_t snapIndex(const float* mono, int64_t length, int64_t index, int64_t radius);

    // The same on the mean of the buffer's channels, for a slice position. The ends 0 and 1, and
    // anything not strictly inside them, come back unchanged.
    static float snapPosition(const juce::AudioBuffer<float>& audio, double sampleRate, float position);

    // As snapPosition, the result kept strictly between two neighbouring boundaries' samples.
    static float snapPositionBetween(const juce::AudioBuffer<float>& audio, double sampleRate, float position,
                                     float lowNeighbour, float highNeighbour);

    // A position whose sample is `index`, also once written with 6 decimals and read back when a
    // float can carry a 6-decimal value inside that sample (always up to 500,000 samples).
    static float positionOfSample(int64_t index, int64_t length);
    static int64_t sampleOfPosition(float position, int64_t length);

    static int64_t radiusSamples(double sampleRate);
};
