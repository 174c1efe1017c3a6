#pragma once

// What one audio block read from the parameters, shared by the steps of the callback.
struct BlockSettings
{
    double deviceSampleRate = 0.0; // from prepareToPlay
    int midiMode = 0;              // 0 "NOTE ON + OFF", 1 "NOTE ON ONLY", 2 "MIDI CLOCK"
    bool clockMode = false;
    float targetBpm = 120.0f;
    int numSlices = 0;
    bool timestretchOn = false;

    bool sequencerEnabled = false;
    bool sequencerWasEnabled = false; // in the block before
    bool sequencerSwitchedOff = false;
    int stepCount = 8;
    float stepDuration = 1.0f;
    float swingPercent = 0.0f;
    double swingFraction = 0.0;
    bool internalDaw = true;

    // Cleared when the sequencer is switched off in this block: notes play again at once.
    bool notesBlockedByStretch = false;
};
