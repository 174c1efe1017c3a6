#pragma once

// The player's sequencer as seen by the external drives (host transport, MIDI clock). The
// processor implements it over the player; tests implement it to record when steps happen.
class SequencerControl
{
public:
    virtual ~SequencerControl() = default;

    virtual int currentStep() const = 0;
    // Read live: a stutter may begin or end within a block.
    virtual bool stutterInProgress() const = 0;
    virtual void setSequencerEnabled(bool enabled, bool resetPosition) = 0;
    virtual void setSyncFlags(bool hostSyncActive, bool externalClockActive) = 0;
    virtual void advanceSequencerStep() = 0;
    virtual void triggerSequencerStepAtIndex(int step) = 0;
    // Tells the host the sequencer switch changed (deferred, as a gesture).
    virtual void deferSequencerEnabled(bool on) = 0;
};

// Swung step lengths: the interval before an odd step is stretched by (1 + s), before an even
// one shrunk by (1 - s); negative steps count as even.
inline double swungLength(double length, double swing, long long nextStep) noexcept
{
    if (swing == 0.0)
        return length;
    const bool odd = nextStep > 0 && (nextStep % 2) == 1;
    return length * (odd ? 1.0 + swing : 1.0 - swing);
}
