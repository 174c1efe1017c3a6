#pragma once

#include "processor/BlockSettings.h"

#include <atomic>

class AudioThreadHost;
class PlayerRenderer;
class JoltModeController;
class ParameterHandles;

// Reads the parameters at the start of every block into the player's settings records (the
// voice's before the sequencer is driven, the sequencer's and effects' after), with the
// edge-triggered rules (even re-slicing, JOLT mode, sequence length, random order, switching the
// sequencer off).
class EngineConfigurator
{
public:
    EngineConfigurator(const ParameterHandles& parametersIn, PlayerRenderer& playerIn,
                       JoltModeController& joltIn, AudioThreadHost& hostIn,
                       const std::atomic<bool>& evenResliceSuppressedIn)
        : parameters(parametersIn), player(playerIn), jolt(joltIn), host(hostIn),
          evenResliceSuppressed(evenResliceSuppressedIn)
    {
    }

    // Rate, direction, slices, JOLT, crossfade, mode, time-stretch; `targetBpm` is the block's tempo.
    void configureVoice(BlockSettings& block, float targetBpm);
    // Sequencer parameters and the sequence length that follows the JOLT mode.
    void readSequencer(BlockSettings& block);
    // After the sequencer drive: steps, timing, order, then the stutter and tape stop.
    void configureSequencerAndEffects(BlockSettings& block);

private:
    const ParameterHandles& parameters;
    PlayerRenderer& player;
    JoltModeController& jolt;
    AudioThreadHost& host;
    const std::atomic<bool>& evenResliceSuppressed;
    bool prevRandomize = false;
    bool prevWithReplacement = false;
    int lastNumSlices = -1;
};
