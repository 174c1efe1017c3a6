#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A short drum break the stand-alone app opens with on its very first run, so that it sounds at once
// without any file: two bars of kick, snare and hats at 120 BPM, synthesised here.
class ExampleBreak
{
public:
    static constexpr double sampleRate = 44100.0;
    static constexpr double tempo = 120.0;
    static constexpr int bars = 2;
    static constexpr int stepsPerBar = 16;
    static constexpr int numSlices = 8; // one a beat
    static constexpr const char* displayName = "example break";

    enum class Voice
    {
        kick,
        snare,
        ghostSnare,
        closedHat,
        openHat
    };

    struct Hit
    {
        int step = 0; // sixteenth notes from the start
        Voice voice = Voice::kick;
    };

    // The pattern, in step order.
    static const std::vector<Hit>& pattern();
    static int stepToSample(int step) noexcept;
    static int lengthInSamples() noexcept { return stepToSample(bars * stepsPerBar); }

    // Stereo, lengthInSamples() long, the same every time.
    static juce::AudioBuffer<float> synthesise();

    struct Opening
    {
        bool standalone = false;
        bool sessionFileExists = false;  // the window has run before
        bool sampleLoaded = false;       // the player holds audio (a restored state, for instance)
        bool filePathRemembered = false; // the processor remembers a file to load
    };

    // Only the stand-alone app, only on a first run, and only when nothing else is there to play.
    static bool shouldOpenWith(const Opening& opening) noexcept;
};
