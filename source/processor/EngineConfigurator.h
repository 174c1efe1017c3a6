#pragma once

#include "processor/BlockSettings.h"

class VorloAudioProcessor;

// Writes the parameters into the player at the start of every block: the voice settings, the
// sequencer settings and the stutter and tape-stop settings, with the edge-triggered rules
// (even re-slicing, JOLT mode, sequence length, random order, switching the sequencer off).
class EngineConfigurator
{
public:
    explicit EngineConfigurator(VorloAudioProcessor& processor) : processor(processor) {}

    // Rate, direction, slices, JOLT, crossfade, mode, time-stretch; `targetBpm` is the block's tempo.
    void configureVoice(BlockSettings& block, float targetBpm);
    // Sequencer parameters and the sequence length that follows the JOLT mode.
    void readSequencer(BlockSettings& block);
    // After the sequencer drive: steps, timing, order, then the stutter and tape stop.
    void configureSequencerAndEffects(BlockSettings& block);

private:
    void switchSequencerOff();

    VorloAudioProcessor& processor;
    bool prevRandomize = false;
    bool prevWithReplacement = false;
    int lastNumSlices = -1;
};
