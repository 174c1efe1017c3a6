#pragma once

#include "processor/BlockSettings.h"

class VorloAudioProcessor;

// Reads the parameters at the start of every block into the player's settings records (the
// voice's before the sequencer is driven, the sequencer's and effects' after), with the
// edge-triggered rules (even re-slicing, JOLT mode, sequence length, random order, switching the
// sequencer off).
class EngineConfigurator
{
public:
    explicit EngineConfigurator(VorloAudioProcessor& owner) : processor(owner) {}

    // Rate, direction, slices, JOLT, crossfade, mode, time-stretch; `targetBpm` is the block's tempo.
    void configureVoice(BlockSettings& block, float targetBpm);
    // Sequencer parameters and the sequence length that follows the JOLT mode.
    void readSequencer(BlockSettings& block);
    // After the sequencer drive: steps, timing, order, then the stutter and tape stop.
    void configureSequencerAndEffects(BlockSettings& block);

private:
    VorloAudioProcessor& processor;
    bool prevRandomize = false;
    bool prevWithReplacement = false;
    int lastNumSlices = -1;
};
