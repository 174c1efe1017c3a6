#include "processor/EngineConfigurator.h"

#include "engine/PlayerRenderer.h"
#include "processor/AudioThreadHost.h"
#include "processor/JoltModeController.h"
#include "processor/ParameterHandles.h"
#include "processor/ParameterTable.h"

#include <algorithm>

namespace
{
// A parameter's value held to the range the host was given for it.
float clampedValue(const ParameterHandles& handles, Param p)
{
    return ParameterTable::clamp(p, handles.value(p));
}
} // namespace

void EngineConfigurator::configureVoice(BlockSettings& block, float targetBpm)
{
    const auto& p = parameters;

    const int numSlices = p.asInt(Param::numSlices);
    const bool timestretch = p.isOn(Param::timestretchEnabled);
    block.numSlices = numSlices;
    block.timestretchOn = timestretch;
    block.notesBlockedByStretch = timestretch;
    block.targetBpm = targetBpm;

    const bool suppressReslice = evenResliceSuppressed.load();
    // Slices are divided evenly only when the count itself is changed (by the host, a controller,
    // the first block): slices a restore, AUTO or a marker edit installed keep their places even
    // while the count catches up with them.
    const bool countChanged = numSlices != lastNumSlices;
    VoiceSettings voice;
    voice.rate = clampedValue(p, Param::rate);
    voice.reverse = p.isOn(Param::reverse);
    voice.evenSlices = suppressReslice || !countChanged ? 0 : std::max(1, numSlices);
    voice.crossfadeSeconds = 0.001f * clampedValue(p, Param::crossfade);
    voice.mode = playbackModeFromChoiceIndex(p.asInt(Param::playbackMode));
    voice.sourceBpm = clampedValue(p, Param::sourceBPM);
    voice.stretch = p.value(Param::stretch);
    voice.grainRate = p.value(Param::stretchRate);
    // A stutter suspends the time-stretch and the player restores it at the stutter's last sample;
    // switching it back on at a block start inside the stutter would make the sound depend on
    // where the host's blocks begin.
    voice.timestretch = timestretch && !player.isStutterActive();
    voice.timestretchBraindance = p.value(Param::timestretchBraindance);
    player.applyVoiceSettings(voice);

    // The JOLT pattern follows the re-sliced map.
    const int joltMode = JoltModeController::modeFromChoiceIndex(p.asInt(Param::joltKnobMode));
    if (joltMode != jolt.joltMode())
        host.setJoltModeFromAudio(joltMode, true);

    if (countChanged)
    {
        if (lastNumSlices != -1 && !suppressReslice)
            host.setJoltModeFromAudio(jolt.joltMode(), true);
        lastNumSlices = numSlices;
    }
}

void EngineConfigurator::readSequencer(BlockSettings& block)
{
    const auto& p = parameters;
    block.sequencerEnabled = p.isOn(Param::sequencerEnabled);
    block.stepCount = p.asInt(Param::sequencerNumSteps);
    block.stepDuration = p.value(Param::sequencerStepDuration);
    block.swingPercent = p.value(Param::sequencerSwing);
    block.internalDaw = p.asInt(Param::dawSequencing) == 0;
    // The caller must already have put the previous block's state into sequencerWasEnabled.
    block.sequencerSwitchedOff = !block.sequencerEnabled && block.sequencerWasEnabled;

    // During a re-roll the mode before it decides the sequence length.
    const int mode =
        jolt.joltMode() == JoltModeController::reRolling ? jolt.joltPreviousMode() : jolt.joltMode();
    if (mode == JoltModeController::straight && block.numSlices >= 1 && block.stepCount != block.numSlices)
    {
        host.deferGesture(Param::sequencerNumSteps, static_cast<float>(block.numSlices));
        // The parameter itself changes only when the queue is drained, so the new length is also
        // written here for this block: 16 slices with 8 steps run as 16 steps at once.
        block.stepCount = block.numSlices;
    }
    else if (JoltModeController::isPattern(mode) && block.stepCount != mode - 1)
    {
        // A pattern's step count is its mode number less one.
        host.deferGesture(Param::sequencerNumSteps, static_cast<float>(mode - 1));
        block.stepCount = mode - 1;
    }

    // Swing in percent becomes a fraction of at most half its size: 50 gives 0.25.
    block.swingFraction = ParameterTable::clamp(Param::sequencerSwing, block.swingPercent) * 0.5 / 100.0;
}

void EngineConfigurator::configureSequencerAndEffects(BlockSettings& block)
{
    const auto& p = parameters;

    SequencerSettings sequencer;
    sequencer.numSteps = std::clamp(block.stepCount, 1, 32);
    sequencer.stepDuration =
        ParameterTable::clamp(Param::sequencerStepDuration, static_cast<double>(block.stepDuration));
    sequencer.swing = block.swingFraction;
    const bool randomize = p.isOn(Param::sequencerRandomize);
    sequencer.randomizeOrder = randomize && !prevRandomize;
    prevRandomize = randomize;
    sequencer.withReplacement = p.isOn(Param::sequencerWithReplacement);

    EffectSettings effects;
    effects.sequencerSwitchedOff = block.sequencerSwitchedOff;
    if (block.sequencerSwitchedOff)
    {
        // Switching the sequencer off also switches the time-stretch mode and the stutter off.
        if (p.isOn(Param::timestretchEnabled))
            host.deferGesture(Param::timestretchEnabled, 0.0f);
        if (p.isOn(Param::stutterEnabled))
            host.deferGesture(Param::stutterEnabled, 0.0f);
        block.notesBlockedByStretch = false;
    }
    effects.stutterRequested = p.isOn(Param::stutterEnabled);
    auto& stutter = effects.stutter;
    stutter.times = ParameterTable::clamp(Param::stutterTimes, p.asInt(Param::stutterTimes));
    stutter.rate = clampedValue(p, Param::stutterRate);
    stutter.volumeStartDb = clampedValue(p, Param::stutterVolStart);
    stutter.volumeEndDb = clampedValue(p, Param::stutterVolEnd);
    stutter.pitchStart = clampedValue(p, Param::stutterPitchStart);
    stutter.pitchEnd = clampedValue(p, Param::stutterPitchEnd);
    stutter.crossfadeMs = clampedValue(p, Param::stutterXfadeMs);
    stutter.braindance = p.value(Param::stutterBraindance);
    effects.tapeStop.engaged = p.isOn(Param::tapeStopEnabled);
    effects.tapeStop.onMs = clampedValue(p, Param::tapeStopOnTime);
    effects.tapeStop.offMs = clampedValue(p, Param::tapeStopOffTime);

    player.applySequencerAndEffectSettings(sequencer, effects);

    // A new draw rule draws a new JOLT sequence with it.
    if (sequencer.withReplacement != prevWithReplacement)
    {
        jolt.regenerateJoltSequence(JoltModeController::Caller::audioThread);
        host.setJoltModeFromAudio(jolt.joltMode(), false);
    }
    prevWithReplacement = sequencer.withReplacement;
}
