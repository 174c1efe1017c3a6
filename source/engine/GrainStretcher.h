#pragma once

#include "engine/PlayHead.h"

class BufferBank;
class Voice;

// The granular time-stretch mode: a virtual cursor crosses the slice at the stretched speed and
// every grain length a new head (a grain) starts where the cursor is, crossfading with the
// previous one. Grains read at the normal rate, so the pitch stays. Two cursors take turns, so a
// loop or bounce of the cursor is itself a crossfade.
class GrainStretcher
{
public:
    struct State
    {
        bool enabled = false;
        float speed = 1.0f;
        int grainSamples = 0;
        float braindance = 0.0f; // percent
        VirtualCursor cursors[2];
        int activeCursor = 0;
        bool crossfading = false;
    };
    State state() const noexcept
    {
        return {enabled, stretchSpeed,   grainSamples, braindanceAmount, {cursors[0], cursors[1]},
                active,  crossfadeActive};
    }

    void prepare(double deviceSampleRate) noexcept;
    // Cursors, counters and the pan side; settings stay.
    void reset() noexcept;

    bool isEnabled() const noexcept { return enabled; }
    // The flag alone (the stutter suspends the mode and restores it this way).
    void setEnabledFlag(bool on) noexcept { enabled = on; }

    // "stretch": cursor speed 1 / stretch above 1, else 1.
    void setStretch(float stretch) noexcept;
    float speed() const noexcept { return stretchSpeed; }
    // "stretchRate" in Hz: grain length 1000 / rate ms above 1 Hz, else 1000 ms.
    void setGrainRate(float grainsPerSecond) noexcept;
    // Returns true when braindance is now off (the caller centres the head).
    bool setBraindance(float percent) noexcept;
    float braindance() const noexcept { return braindanceAmount; }
    // Alternating pan of grains: flips the side, first value to the right.
    float takePan(float amount) noexcept
    {
        panSide = !panSide;
        return panSide ? amount : -amount;
    }
    void clearPanSide() noexcept { panSide = false; }

    //==============================================================================================
    // Cursors

    const VirtualCursor& cursor(int index) const noexcept { return cursors[index & 1]; }
    int activeCursor() const noexcept { return active; }
    // A new cursor for a triggered slice: the idle one takes over; the cursors crossfade when a head
    // was playing.
    void startCursor(double position, float start, float end, bool reverse, bool crossfade) noexcept;
    // The idle cursor continues from `from` (a change of direction or of bounds) and takes over.
    void handOverTo(const VirtualCursor& from) noexcept;
    // Switching the mode on while playing: the idle cursor starts at the head, no crossfade.
    void startFromHead(double position, float start, float end, bool reverse) noexcept;
    void deactivateAll() noexcept;
    void stopCursorCrossfade() noexcept;
    // Moves the active cursors into new slice bounds (a slice edit).
    void clampActiveCursors(float start, float end, double lo, double last) noexcept;
    // One output sample of cursor movement.
    void advanceVirtualCursor(int index, double increment, bool unbounded, PlaybackMode mode,
                              int length) noexcept;

    //==============================================================================================
    // Grains

    void restartGrainCounter() noexcept { grainCounter = 0; }
    // Samples until the next grain step starts a grain (that step included).
    int samplesUntilGrain(int crossfade) const noexcept;
    // `count` output samples of cursor movement and grain counting; every grain length the voice's
    // current head hands over to a new grain at the active cursor. `crossfade` is the current
    // head's crossfade, which is also the grain count's period.
    void run(int count, double increment, int crossfade, PlaybackMode mode, Voice& voice,
             const BufferBank& bank) noexcept;

private:
    void updateGrainLength() noexcept;
    // One output sample: moves the cursors, runs the cursor crossfade, counts the grain. Returns
    // true when a grain is due now.
    bool step(double increment, int crossfade, PlaybackMode mode, int length) noexcept;
    void startGrain(Voice& voice, const BufferBank& bank) noexcept;

    bool enabled = false;
    float stretchSpeed = 1.0f;
    float grainMs = 30.0f;
    int grainSamples = 1;
    double deviceRate = 44100.0;
    float braindanceAmount = 0.0f;
    bool panSide = false;

    VirtualCursor cursors[2];
    int active = 0;
    bool crossfadeActive = false;
    int crossfadeCounter = 0;
    int grainCounter = 0;
};
