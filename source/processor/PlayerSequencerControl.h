/*
 * Adapts the player to the SequencerControl interface, so its callers need not know the renderer.
 * Most calls go to the player; the deferred switch goes to the audio thread host.
 */
#pragma once

#include "processor/SequencerControl.h"

class AudioThreadHost;
class PlayerRenderer;

// The player's sequencer behind the interface the host-transport and MIDI clock drives use.
class PlayerSequencerControl : public SequencerControl
{
public:
    PlayerSequencerControl(PlayerRenderer& playerIn, AudioThreadHost& hostIn) : player(playerIn), host(hostIn)
    {
    }

    int currentStep() const override;
    bool stutterInProgress() const override;
    void setSequencerEnabled(bool enabled, bool resetPosition) override;
    void setSyncFlags(bool hostSyncActive, bool externalClockActive) override;
    void advanceSequencerStep() override;
    void triggerSequencerStepAtIndex(int step) override;
    void deferSequencerEnabled(bool on) override;

private:
    // Both are borrowed, so they must outlive this object.
    PlayerRenderer& player;
    AudioThreadHost& host;
};
