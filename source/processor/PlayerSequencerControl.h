#pragma once

#include "processor/SequencerControl.h"

class VorloAudioProcessor;

// The player's sequencer behind the interface the host-transport and MIDI clock drives use.
class PlayerSequencerControl : public SequencerControl
{
public:
    explicit PlayerSequencerControl(VorloAudioProcessor& owner) : processor(owner) {}

    int currentStep() const override;
    bool stutterInProgress() const override;
    void setSequencerEnabled(bool enabled, bool resetPosition) override;
    void setSyncFlags(bool hostSyncActive, bool externalClockActive) override;
    void advanceSequencerStep() override;
    void triggerSequencerStepAtIndex(int step) override;
    void deferSequencerEnabled(bool on) override;

private:
    VorloAudioProcessor& processor;
};
