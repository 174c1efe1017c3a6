#pragma once

#include "processor/SequencerControl.h"

#include <cstdint>

// Steps the sequencer from MIDI clock (24 pulses per quarter note) and Start / Continue / Stop,
// and estimates the clock's tempo over whole bars of pulses.
class MidiClockSync
{
public:
    struct Settings
    {
        double swing = 0.0;        // fraction, 0 to 0.5
        double stepDuration = 1.0; // half-beats; a step is stepDuration * 12 pulses
        bool sequencerEnabled = false;
        double sampleRate = 0.0;
    };

    void reset() noexcept;

    // Start of a block: entering or leaving clock mode, or the sequencer switch changing in it.
    void beginBlock(bool clockMode, bool previousClockMode, bool previousSequencerEnabled,
                    const Settings& settings, SequencerControl& sequencer) noexcept;

    // Events; `time` is the event's sample counted from the start of playback.
    void start(const Settings& settings, SequencerControl& sequencer) noexcept;
    void continuePlayback(const Settings& settings, SequencerControl& sequencer) noexcept;
    void stop(const Settings& settings, SequencerControl& sequencer) noexcept;
    // Returns true when the tempo estimate changed.
    bool pulse(int64_t time, const Settings& settings, SequencerControl& sequencer) noexcept;

    bool running() const noexcept { return clockRunning; }
    // After a Stop, until the host has seen the sequencer switch go off, the parameter still reads
    // on; the sequencer must stay stopped meanwhile rather than run from its own clock.
    bool holdsSequencerStopped() const noexcept { return stopPending; }
    bool sequencing() const noexcept { return clockSequencing; }
    double tempo() const noexcept { return clockBpm; }
    int64_t stepCount() const noexcept { return clockStepCount; }

private:
    static double interval(const Settings& settings, int64_t step) noexcept;
    void clear() noexcept;
    void markRunning(SequencerControl& sequencer) noexcept;
    void playStep(const Settings& settings, SequencerControl& sequencer) noexcept;
    bool measure(int64_t time, double sampleRate) noexcept;

    bool clockSequencing = false;
    bool clockRunning = false;
    double pulsesToNextStep = 0.0;
    int64_t clockStepCount = 0;
    bool awaitingFirstClock = false;
    double lastClockSample = -1.0;
    double clockBpm = 0.0;
    int clockIntervalCount = 0;
    double clockIntervalSum = 0.0;
    bool stopPending = false;
};
