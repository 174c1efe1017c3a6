#include "processor/BreakEffectsTarget.h"

#include "processor/VorloAudioProcessor.h"

float BreakEffectsTarget::value(Param p) const
{
    return processor.handles.value(p);
}

void BreakEffectsTarget::setNow(Param p, float normalisedValue)
{
    processor.setParameterNow(p, normalisedValue);
}

void BreakEffectsTarget::setDeferred(Param p, float realValue)
{
    processor.setParameterDeferred(p, realValue);
}

int BreakEffectsTarget::numSlices() const
{
    return processor.player.getNumSlices();
}

void BreakEffectsTarget::setPendingStepOffset(int offset)
{
    processor.player.setPendingStepOffset(offset);
}

double BreakEffectsTarget::currentSliceMilliseconds() const
{
    return processor.player.getCurrentSliceMilliseconds();
}

void BreakEffectsTarget::rerollJolt()
{
    auto& jolt = processor.jolt;
    const bool wasEmpty = jolt.sequenceEmpty();
    jolt.regenerateJoltSequence(JoltModeController::Caller::audioThread);
    if (wasEmpty)
        jolt.regenerateJoltSequence(JoltModeController::Caller::audioThread);
    processor.setJoltModeFromAudio(jolt.joltMode(), false);
}
