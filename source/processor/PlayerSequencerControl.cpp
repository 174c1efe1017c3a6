/*
 * Passes sequencer queries and commands straight to the player and keeps no state of its own.
 * Switching the sequencer has two routes: setSequencerEnabled() acts on the player directly, while
 * deferSequencerEnabled() hands a parameter change to the host object.
 */
#include "processor/PlayerSequencerControl.h"

#include "engine/PlayerRenderer.h"
#include "processor/AudioThreadHost.h"

int PlayerSequencerControl::currentStep() const
{
    return player.getCurrentStep();
}

bool PlayerSequencerControl::stutterInProgress() const
{
    return player.isStutterActive();
}

void PlayerSequencerControl::setSequencerEnabled(bool enabled, bool resetPosition)
{
    player.setSequencerEnabled(enabled, resetPosition);
}

void PlayerSequencerControl::setSyncFlags(bool hostSyncActive, bool externalClockActive)
{
    player.setSyncFlags(hostSyncActive, externalClockActive);
}

void PlayerSequencerControl::advanceSequencerStep()
{
    player.advanceSequencerStep();
}

void PlayerSequencerControl::triggerSequencerStepAtIndex(int step)
{
    player.triggerSequencerStepAtIndex(step);
}

void PlayerSequencerControl::deferSequencerEnabled(bool on)
{
    // Parameters carry floats, so the switch travels as 1 or 0.
    host.deferGesture(Param::sequencerEnabled, on ? 1.0f : 0.0f);
}
