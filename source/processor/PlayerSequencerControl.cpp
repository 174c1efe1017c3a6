#include "processor/PlayerSequencerControl.h"

#include "processor/VorloAudioProcessor.h"

int PlayerSequencerControl::currentStep() const
{
    return processor.player.getCurrentStep();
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
    processor.player.setSyncFlags(hostSyncActive, externalClockActive);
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
