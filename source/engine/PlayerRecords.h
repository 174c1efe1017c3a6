#pragma once

#include "engine/BufferBank.h"
#include "engine/GrainStretcher.h"
#include "engine/PlayHead.h"
#include "engine/StepSequencer.h"
#include "engine/Stutter.h"
#include "engine/TapeStop.h"
#include "engine/Voice.h"

#include <array>
#include <vector>

// The records the slice player takes and hands out.

struct SliceInfo
{
    std::vector<float> positions;
    double sampleRate = 0.0; // 0 or less keeps the current rate
};

// The voice's settings for a block; applied before the sequencer is driven.
struct VoiceSettings
{
    float rate = 1.0f; // 0.1 to 4
    bool reverse = false;
    int evenSlices = 0;             // above 0: re-slice evenly into this many when the count differs
    float crossfadeSeconds = 0.03f; // 0 to 5
    PlaybackMode mode = PlaybackMode::looping;
    float sourceBpm = 120.0f;          // 20 to 300
    float stretch = 1.0f;              // "stretch": cursor speed 1 / stretch above 1
    float grainRate = 1000.0f / 30.0f; // "stretchRate" in Hz
    bool timestretch = false;
    float timestretchBraindance = 0.0f; // percent
};

// The sequencer's settings for a block; applied after the sequencer was driven.
struct SequencerSettings
{
    int numSteps = 8;            // 1 to 32
    double stepDuration = 1.0;   // half-beats, 0.25 to 16
    double swing = 0.0;          // fraction, 0 to 0.5
    bool randomizeOrder = false; // "sequencerRandomize" switched on in this block
    bool withReplacement = false;
};

// The effects' settings for a block; applied with the sequencer's.
struct EffectSettings
{
    // The sequencer was switched off in this block: the time-stretch mode goes off and a
    // stutter stops at once.
    bool sequencerSwitchedOff = false;
    bool stutterRequested = false;
    Stutter::Settings stutter;
    TapeStop::Settings tapeStop;
};

// One head as a window draws it.
struct HeadView
{
    PlayHead head;
    float fadeProgress = 0.0f; // of its fade in or out, 0 to 1 (1 while playing)
    int crossfadeSamples = 0;
};

// A copy of the playback state, bounded in size: each unit's own state, the heads as a window
// draws them and the player's own settings.
struct PlaybackSnapshot
{
    SlicePositionInfo position;
    Voice::State voice;
    HeadView current;
    std::array<HeadView, Voice::maxFadingHeads> fading{}; // voice.numFading of them
    StepSequencer::State sequencer;
    GrainStretcher::State stretcher;
    Stutter::State stutter;
    TapeStop::State tapeStop;
    BufferBank::State buffers;

    bool reverse = false;
    PlaybackMode mode = PlaybackMode::looping;
    float rate = 1.0f;
    float sourceBpm = 120.0f;
    float targetBpm = 120.0f;
    RateGain headRateGain;
};

// What the window draws 30 times a second: published whenever the player changes and read
// without the lock, so the refresh never makes the audio thread wait.
struct PlayPositions
{
    bool playing = false; // and something loaded
    int bufferLength = 0;
    SlicePositionInfo position;
    HeadView current;
    int numFading = 0;
    HeadView newestFading; // the first fading head, when there is one
    std::array<VirtualCursor, 2> cursors{};
    int activeCursor = 0;
};
