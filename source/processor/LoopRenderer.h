#pragma once

#include "engine/PlayHead.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

class VorloAudioProcessor;

// Renders what the instrument would play from now on: its sequencer started at step 0 on its own
// clock at the project tempo, with the current slices, step order, JOLT pattern, BREAK dice (all
// drawn from one seed) and the audio that plays (the pitch-preserved render when that plays). It
// renders on a processor of its own, so the live one keeps playing untouched.
class LoopRenderer
{
public:
    static constexpr int renderBlockSize = 512;
    static constexpr double fallbackRate = 48000.0;

    // Everything a render reads from the live instrument, copied on the message thread.
    struct Request
    {
        std::vector<float> parameterValues; // normalised, in the processor's parameter order
        SharedAudioBuffer playing;
        SharedAudioBuffer original;
        double sourceRate = 0.0;
        bool stretchedActive = false;
        std::vector<float> slicePositions;
        std::vector<int> stepOrder;
        bool usesStepOrder = false;
        int numSteps = 8;
        std::vector<int> joltSequence;
        int joltMode = 1;
        int joltPreviousMode = 1;
        double sampleRate = fallbackRate; // the device's
        double bpm = 120.0;               // the project's
        int bars = 4;
        uint32_t seed = 1;
    };

    // A step of the render: the sample where its slice starts and the slice.
    struct Note
    {
        int64_t start = 0;
        int slice = 0;
        bool operator==(const Note& other) const { return start == other.start && slice == other.slice; }
    };

    struct Result
    {
        juce::AudioBuffer<float> audio; // stereo, exactly the bars long
        std::vector<Note> notes;
        double sampleRate = fallbackRate;
        double bpm = 120.0;
        bool complete = false; // false when stopped before the end
    };

    // The bars offered; anything else is taken as the nearest of them.
    static int validBars(int bars) noexcept;
    // Four beats to the bar, rounded to the nearest sample.
    static int64_t lengthInSamples(int bars, double bpm, double sampleRate) noexcept;
    static bool hasAudio(const Request& request) noexcept;

    // Message thread: copies what plays now.
    static Request capture(VorloAudioProcessor& live, int bars, uint32_t seed);

    // Any thread but the audio thread. `twin` is a fresh processor made with
    // VorloAudioProcessor::Offline (made and freed on the message thread); `keepGoing` is asked
    // between blocks.
    static Result render(const Request& request, VorloAudioProcessor& twin,
                         const std::function<bool()>& keepGoing = {});
};
