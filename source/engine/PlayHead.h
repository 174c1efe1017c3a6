#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// Records and modes shared by the player's units.

using SharedAudioBuffer = std::shared_ptr<const juce::AudioBuffer<float>>;

// In the order of the "playbackMode" choices, so a choice index converts without a table.
enum class PlaybackMode
{
    oneShotSlice,
    oneShotSample,
    looping,
    pingPong,
};

inline PlaybackMode playbackModeFromChoiceIndex(int choiceIndex) noexcept
{
    if (choiceIndex < 0 || choiceIndex > static_cast<int>(PlaybackMode::pingPong))
        return PlaybackMode::looping;
    return static_cast<PlaybackMode>(choiceIndex);
}

enum class HeadState
{
    fadingIn,
    playing,
    fadingOut, // or finished
};

// The voice envelope that gates the whole output on start and stop.
enum class EnvelopeState
{
    silent,
    fadingIn,
    open,
    fadingOut,
};

struct SliceBounds
{
    float start = 0.0f;
    float end = 1.0f;
};

struct RateGain
{
    float rateMultiplier = 1.0f;
    float gain = 1.0f;
};

// One read position into a buffer.
struct PlayHead
{
    double position = 0.0;
    float sliceStart = 0.0f;
    float sliceEnd = 1.0f;
    bool reverse = false;
    bool bounced = false;
    bool wrapWholeBuffer = false;
    HeadState state = HeadState::fadingIn;
    int fadeCounter = 0;
    float rateMultiplier = 1.0f;
    float gain = 1.0f;
    int crossfadeOverride = -1; // -1: the player's crossfade length
    float pan = 0.0f;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    int bufferId = 0; // 0: the main buffer, else an alternate buffer's id

    bool isSounding() const noexcept { return state != HeadState::fadingOut; }

    // A head about to fade in over a new region; position, pan and buffer are the caller's.
    void begin(float regionStart, float regionEnd, bool reversed, bool wrap, RateGain rateGain) noexcept
    {
        sliceStart = regionStart;
        sliceEnd = regionEnd;
        reverse = reversed;
        bounced = false;
        wrapWholeBuffer = wrap;
        state = HeadState::fadingIn;
        fadeCounter = 0;
        rateMultiplier = rateGain.rateMultiplier;
        gain = rateGain.gain;
        crossfadeOverride = -1;
    }

    // Channel gains from a pan position; beyond the ends the head plays on one side only.
    void setPan(float p) noexcept
    {
        if (p < -1.0f)
        {
            pan = -1.0f;
            gainLeft = 1.0f;
            gainRight = 0.0f;
        }
        else if (p > 1.0f)
        {
            pan = 1.0f;
            gainLeft = 0.0f;
            gainRight = 1.0f;
        }
        else if (std::abs(p) < 1e-5f)
        {
            pan = p;
            gainLeft = 1.0f;
            gainRight = 1.0f;
        }
        else
        {
            pan = p;
            gainLeft = std::sqrt((1.0f - p) * 0.5f);
            gainRight = std::sqrt((1.0f + p) * 0.5f);
        }
    }

    void centre() noexcept
    {
        pan = 0.0f;
        gainLeft = 1.0f;
        gainRight = 1.0f;
    }
};

// Where the current head is within its slice: the fraction counts from the slice's end when the
// head plays reversed.
struct SlicePositionInfo
{
    int sliceIndex = -1;
    float fraction = 0.0f;
    bool valid = false;
};

// A cursor that crosses a slice at the stretched speed; grains start where it is.
struct VirtualCursor
{
    double position = 0.0;
    float sliceStart = 0.0f;
    float sliceEnd = 1.0f;
    bool active = false;
    bool reverse = false;
};
