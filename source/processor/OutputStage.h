#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// What follows the player's rendering: sample-and-hold decimation with a one-pole smoother,
// output gain, and the mono fold (left copied over the other channels).
class OutputStage
{
public:
    struct Settings
    {
        double sampleRate = 0.0;
        int decimation = 0;
        float outputVolumeDb = 0.0f;
        bool stereo = false;
    };

    // Sizes the per-channel smoother state; call off the audio thread.
    void prepare(int numChannels);
    void reset() noexcept;

    void process(juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept;
    // Only the samples [start, start + count): a block processed in ranges, each with the settings
    // of its time, sounds as it would processed whole with them.
    void process(juce::AudioBuffer<float>& buffer, int start, int count, const Settings& settings) noexcept;

    static float gainForDecibels(float decibels) noexcept;

private:
    void decimate(juce::AudioBuffer<float>& buffer, double sampleRate, int decimation) noexcept;

    // Everything carries across blocks, so the sound does not depend on the host's block size.
    struct DecimationChannel
    {
        float smoothed = 0.0f;
        float held = 0.0f;
        int phase = 0; // samples since the held value was taken; 0 takes a new one
    };
    std::vector<DecimationChannel> decimationState;
};
