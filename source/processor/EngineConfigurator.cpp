#include "processor/EngineConfigurator.h"

#include "engine/TempoRange.h"

#include "processor/VorloAudioProcessor.h"

#include <algorithm>

void EngineConfigurator::configureVoice(BlockSettings& block, float targetBpm)
{
    auto& p = processor.handles;
    auto& player = processor.player;

    const int numSlices = p.asInt(Param::numSlices);
    const bool timestretch = p.isOn(Param::timestretchEnabled);
    block.numSlices = numSlices;
    block.timestretchOn = timestretch;
    block.notesBlockedByStretch = timestretch;
    block.targetBpm = targetBpm;

    const bool suppressReslice = processor.suppressEvenReslice.load();
    BufferLoopPlayer::VoiceSettings voice;
    voice.rate = std::clamp(p.value(Param::rate), 0.1f, 4.0f);
    voice.reverse = p.isOn(Param::reverse);
    voice.evenSlices = suppressReslice ? 0 : std::max(1, numSlices);
    voice.crossfadeSeconds = std::clamp(0.001f * p.value(Param::crossfade), 0.0f, 5.0f);
    voice.mode = playbackModeFromChoiceIndex(p.asInt(Param::playbackMode));
    voice.sourceBpm = TempoRange::clamp(p.value(Param::sourceBPM));
    voice.stretch = p.value(Param::stretch);
    voice.grainRate = p.value(Param::stretchRate);
    voice.timestretch = timestretch;
    voice.timestretchBraindance = p.value(Param::timestretchBraindance);
    player.applyVoiceSettings(voice);

    // The JOLT pattern follows the re-sliced map.
    const int joltMode = std::clamp(p.asInt(Param::joltKnobMode) + 1, 1, 18);
    if (joltMode != processor.jolt.joltMode())
        processor.setJoltModeFromAudio(joltMode, true);

    if (numSlices != lastNumSlices)
    {
        if (lastNumSlices != -1 && !suppressReslice)
            processor.setJoltModeFromAudio(processor.jolt.joltMode(), true);
        lastNumSlices = numSlices;
    }
}

void EngineConfigurator::readSequencer(BlockSettings& block)
{
    auto& p = processor.handles;
    block.sequencerEnabled = p.isOn(Param::sequencerEnabled);
    block.stepCount = p.asInt(Param::sequencerNumSteps);
    block.stepDuration = p.value(Param::sequencerStepDuration);
    block.swingPercent = p.value(Param::sequencerSwing);
    block.internalDaw = p.asInt(Param::dawSequencing) == 0;
    block.sequencerSwitchedOff = !block.sequencerEnabled && processor.prevSequencerEnabled;

    const auto& jolt = processor.jolt;
    const int mode =
        jolt.joltMode() == JoltModeController::reRolling ? jolt.joltPreviousMode() : jolt.joltMode();
    if (mode == JoltModeController::straight && block.numSlices >= 1 && block.stepCount != block.numSlices)
    {
        processor.deferGesture(Param::sequencerNumSteps, static_cast<float>(block.numSlices));
        block.stepCount = block.numSlices;
    }
    else if (mode >= 2 && mode <= 17 && block.stepCount != mode - 1)
    {
        processor.deferGesture(Param::sequencerNumSteps, static_cast<float>(mode - 1));
        block.stepCount = mode - 1;
    }

    block.swingFraction = std::clamp(block.swingPercent, 0.0f, 100.0f) * 0.5 / 100.0;
}

void EngineConfigurator::configureSequencerAndEffects(BlockSettings& block)
{
    auto& p = processor.handles;

    BufferLoopPlayer::SequencerSettings sequencer;
    sequencer.numSteps = std::clamp(block.stepCount, 1, 32);
    sequencer.stepDuration = std::clamp(static_cast<double>(block.stepDuration), 0.25, 16.0);
    sequencer.swing = block.swingFraction;
    const bool randomize = p.isOn(Param::sequencerRandomize);
    sequencer.randomizeOrder = randomize && !prevRandomize;
    prevRandomize = randomize;
    sequencer.withReplacement = p.isOn(Param::sequencerWithReplacement);

    BufferLoopPlayer::EffectSettings effects;
    effects.sequencerSwitchedOff = block.sequencerSwitchedOff;
    if (block.sequencerSwitchedOff)
    {
        // Switching the sequencer off also switches the time-stretch mode and the stutter off.
        if (p.isOn(Param::timestretchEnabled))
            processor.deferGesture(Param::timestretchEnabled, 0.0f);
        if (p.isOn(Param::stutterEnabled))
            processor.deferGesture(Param::stutterEnabled, 0.0f);
        block.notesBlockedByStretch = false;
    }
    effects.stutterRequested = p.isOn(Param::stutterEnabled);
    auto& stutter = effects.stutter;
    stutter.times = std::clamp(p.asInt(Param::stutterTimes), 1, 64);
    stutter.rate = std::clamp(p.value(Param::stutterRate), 0.25f, 32.0f);
    stutter.volumeStartDb = std::clamp(p.value(Param::stutterVolStart), -60.0f, 6.0f);
    stutter.volumeEndDb = std::clamp(p.value(Param::stutterVolEnd), -60.0f, 6.0f);
    stutter.pitchStart = std::clamp(p.value(Param::stutterPitchStart), -24.0f, 24.0f);
    stutter.pitchEnd = std::clamp(p.value(Param::stutterPitchEnd), -24.0f, 24.0f);
    stutter.crossfadeMs = std::clamp(p.value(Param::stutterXfadeMs), 1.0f, 2000.0f);
    stutter.braindance = p.value(Param::stutterBraindance);
    effects.tapeStop.engaged = p.isOn(Param::tapeStopEnabled);
    effects.tapeStop.onMs = std::clamp(p.value(Param::tapeStopOnTime), 10.0f, 4000.0f);
    effects.tapeStop.offMs = std::clamp(p.value(Param::tapeStopOffTime), 10.0f, 4000.0f);

    processor.player.applySequencerAndEffectSettings(sequencer, effects);

    // A new draw rule draws a new JOLT sequence with it.
    if (sequencer.withReplacement != prevWithReplacement)
    {
        processor.jolt.regenerateJoltSequence(JoltModeController::Caller::audioThread);
        processor.setJoltModeFromAudio(processor.jolt.joltMode(), false);
    }
    prevWithReplacement = sequencer.withReplacement;
}
