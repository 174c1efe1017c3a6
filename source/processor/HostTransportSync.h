#pragma once

#include "processor/SequencerControl.h"

// Steps the sequencer on the host's musical position. Each block begins with the transport's
// state at its first sample (start, stop, jump, a change of swing or step length); step
// boundaries inside the block are then reported one by one with the sample they fall on, so
// the caller can render up to that sample before the step sounds.
class HostTransportSync
{
public:
    struct Block
    {
        bool hasPosition = false;
        bool playing = false;
        bool hasPpq = false;
        double ppq = 0.0;
        double bpm = 0.0;
        double sampleRate = 0.0;
        int numSamples = 0;
        bool internalMode = true; // "INTERNAL", else "MIDI ONLY"
        double swing = 0.0;       // fraction, 0 to 0.5
        double stepDuration = 1.0;
        bool sequencerEnabled = false;
    };

    struct Drive
    {
        bool hostSyncActive = false;
        bool sequencerRuns = false;
        bool switchedOff = false; // the transport stopped: handled like switching the sequencer off
    };

    // A boundary within this many samples after a sample counts as on it, absorbing the rounding
    // of positions reported by hosts.
    static constexpr double boundaryTolerance = 1.0e-4;
    // Boundaries a host jump forward left behind are caught up at the block's first sample; past
    // this many the grid starts again where the host is (a wild position must not stall the block).
    static constexpr int maxCatchUpSteps = 1024;
    // A transport started less than this part of a step before a step of the host's grid waits
    // for that step instead of sounding one at once.
    static constexpr double preRollSteps = 0.25;

    void reset() noexcept;
    // Forgets the step grid; used while MIDI clock drives the sequencer.
    void forgetPosition() noexcept;

    Drive beginBlock(const Block& block, SequencerControl& sequencer) noexcept;

    // Sample of the next boundary inside the current block, or -1 when none is left.
    int nextBoundarySample() const noexcept;
    // Plays the boundary's step (a stutter only moves the grid on) and finds the next one.
    void fireBoundary(SequencerControl& sequencer) noexcept;

    bool neverPlayed() const noexcept { return hostNeverPlayed; }
    bool wasPlaying() const noexcept { return hostWasPlaying; }
    // Meaningful only while hasGrid(); -1 otherwise.
    double nextStepPpq() const noexcept { return nextPpq; }
    bool hasGrid() const noexcept { return gridSet; }

private:
    double stepPpq() const noexcept { return syncStepDuration * 0.5; }
    void forgetGrid() noexcept;
    void anchorGrid(double ppq) noexcept;
    void extendGrid() noexcept;

    bool hostWasPlaying = false;
    bool hostNeverPlayed = true;
    bool hostSyncActive = false;
    // Positions before bar one (a count-in) are negative, so "none" is a flag, never a value.
    bool lastPpqKnown = false;
    double lastHostPpq = 0.0;
    bool gridSet = false;
    double nextPpq = -1.0;
    double syncSwing = 0.0;
    double syncStepDuration = 1.0;

    // The grid is kept as an anchor plus counts of long and short intervals, so ten minutes of
    // steps add no rounding drift.
    double gridAnchor = 0.0;
    long long longIntervals = 0;
    long long shortIntervals = 0;
    long long plainIntervals = 0;

    // The current block.
    double blockPpq = 0.0;
    double ppqPerSample = 0.0;
    double windowStart = -1.0;
    int blockSamples = 0;
    int caughtUp = 0;
    bool steppingThisBlock = false;
};
