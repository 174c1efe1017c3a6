#include "processor/EngineConfigurator.h"

#include "processor/VorloAudioProcessor.h"

#include <algorithm>

void EngineConfigurator::configureVoice(BlockSettings& block, float targetBpm)
{
    auto& p = processor.handles;
    auto& player = processor.player;

    const float rate = p.value(Param::rate);
    const bool reverse = p.isOn(Param::reverse);
    const int numSlices = p.asInt(Param::numSlices);
    const float crossfadeMs = p.value(Param::crossfade);
    const int mode = BufferLoopPlayer::playbackModeFromChoiceIndex(p.asInt(Param::playbackMode));
    const float sourceBpm = p.value(Param::sourceBPM);
    const float stretch = p.value(Param::stretch);
    const float stretchRate = p.value(Param::stretchRate);
    const float stretchBraindance = p.value(Param::timestretchBraindance);
    const bool timestretch = p.isOn(Param::timestretchEnabled);

    block.numSlices = numSlices;
    block.timestretchOn = timestretch;
    block.notesBlockedByStretch = timestretch;
    block.targetBpm = targetBpm;

    player.setSourceBpm(std::clamp(sourceBpm, 20.0f, 300.0f));
    player.setRate(std::clamp(rate, 0.1f, 4.0f));
    player.setReverse(reverse);

    const bool suppressReslice = processor.suppressEvenReslice.load();
    if (!suppressReslice)
    {
        const int n = std::max(1, numSlices);
        if (n != player.getNumSlices())
            player.resetSlicesEvenly(n);
    }

    const int joltMode = std::clamp(p.asInt(Param::joltKnobMode) + 1, 1, 18);
    if (joltMode != processor.jolt.joltMode())
        processor.setJoltModeFromAudio(joltMode, true);

    if (numSlices != lastNumSlices)
    {
        if (lastNumSlices != -1 && !suppressReslice)
            processor.setJoltModeFromAudio(processor.jolt.joltMode(), true);
        lastNumSlices = numSlices;
    }

    player.setCrossfadeSeconds(std::clamp(0.001f * crossfadeMs, 0.0f, 5.0f));
    player.updateCrossfadeSamples();
    player.setPlaybackMode(mode);
    player.setStretch(stretch);
    player.setTimestretchEnabled(timestretch);
    player.setGrainRate(stretchRate);
    player.updateCrossfadeSamples();
    player.setTimestretchBraindance(stretchBraindance);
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

void EngineConfigurator::switchSequencerOff()
{
    auto& p = processor.handles;
    auto& player = processor.player;

    player.setTimestretchEnabled(false);
    if (p.isOn(Param::timestretchEnabled))
        processor.deferGesture(Param::timestretchEnabled, 0.0f);

    player.cancelStutter();
    if (p.isOn(Param::stutterEnabled))
        processor.deferGesture(Param::stutterEnabled, 0.0f);

    // Withdrawing the request also clears the stutter's pan side and centres the head.
    player.setStutterRequested(false);
}

void EngineConfigurator::configureSequencerAndEffects(BlockSettings& block)
{
    auto& p = processor.handles;
    auto& player = processor.player;

    player.setSequencerNumSteps(std::clamp(block.stepCount, 1, 32));
    player.setStepDuration(std::clamp(static_cast<double>(block.stepDuration), 0.25, 16.0));
    player.setSwingAmount(block.swingFraction);

    const bool randomize = p.isOn(Param::sequencerRandomize);
    if (randomize && !prevRandomize)
        player.randomizeSequenceOrder();
    prevRandomize = randomize;

    const bool withReplacement = p.isOn(Param::sequencerWithReplacement);
    if (withReplacement != prevWithReplacement)
    {
        // The new draw rule must be in the player before the sequence is drawn with it.
        player.setWithReplacement(withReplacement);
        processor.jolt.regenerateJoltSequence();
        processor.setJoltModeFromAudio(processor.jolt.joltMode(), false);
    }
    prevWithReplacement = withReplacement;
    player.setWithReplacement(withReplacement);

    const bool stutterEnabled = p.isOn(Param::stutterEnabled);
    if (block.sequencerSwitchedOff)
    {
        switchSequencerOff();
        block.notesBlockedByStretch = false;
    }
    else
    {
        player.setStutterRequested(stutterEnabled);
    }

    player.setStutterTimes(std::clamp(p.asInt(Param::stutterTimes), 1, 64));
    player.setStutterRate(std::clamp(p.value(Param::stutterRate), 0.25f, 32.0f));
    player.setStutterVolumes(std::clamp(p.value(Param::stutterVolStart), -60.0f, 6.0f),
                             std::clamp(p.value(Param::stutterVolEnd), -60.0f, 6.0f));
    player.setStutterPitches(std::clamp(p.value(Param::stutterPitchStart), -24.0f, 24.0f),
                             std::clamp(p.value(Param::stutterPitchEnd), -24.0f, 24.0f));
    player.setStutterXfadeMs(std::clamp(p.value(Param::stutterXfadeMs), 1.0f, 2000.0f));
    player.setStutterBraindance(p.value(Param::stutterBraindance));

    player.setTapeStopEngaged(p.isOn(Param::tapeStopEnabled));
    player.setTapeStopTimes(std::clamp(p.value(Param::tapeStopOnTime), 10.0f, 4000.0f),
                            std::clamp(p.value(Param::tapeStopOffTime), 10.0f, 4000.0f));
}
