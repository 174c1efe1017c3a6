#include "processor/PlayerSequencerControl.h"

#include "processor/VorloAudioProcessor.h"

int PlayerSequencerControl::currentStep() const
{
    const juce::ScopedLock sl(processor.player.getLock());
    return processor.player.currentStep;
}

bool PlayerSequencerControl::stutterInProgress() const
{
    return processor.player.isStutterActive();
}

void PlayerSequencerControl::setSequencerEnabled(bool enabled, bool resetPosition)
{
    processor.player.setSequencerEnabled(enabled, resetPosition);
}

void PlayerSequencerControl::setSyncFlags(bool hostSyncActive, bool externalClockActive)
{
    auto& player = processor.player;
    const juce::ScopedLock sl(player.getLock());
    player.hostSyncActive = hostSyncActive;
    player.externalClockActive = externalClockActive;
}

void PlayerSequencerControl::advanceSequencerStep()
{
    processor.player.advanceSequencerStep();
}

void PlayerSequencerControl::triggerSequencerStepAtIndex(int step)
{
    processor.player.triggerSequencerStepAtIndex(step);
}

void PlayerSequencerControl::deferSequencerEnabled(bool on)
{
    processor.deferGesture(Param::sequencerEnabled, on ? 1.0f : 0.0f);
}
