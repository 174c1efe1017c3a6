#include "processor/BreakEffectsTarget.h"

#include "engine/PlayerRenderer.h"
#include "processor/AudioThreadHost.h"
#include "processor/JoltModeController.h"
#include "processor/ParameterHandles.h"

float BreakEffectsTarget::value(Param p) const
{
    return parameters.value(p);
}

void BreakEffectsTarget::setNow(Param p, float normalisedValue)
{
    host.setParameterNow(p, normalisedValue);
}

void BreakEffectsTarget::setDeferred(Param p, float realValue)
{
    // What the dice draw takes hold at their step, as the switches do: were it left to the message
    // thread's next delivery, the output would depend on when that came.
    if (auto* parameter = parameters.parameter(p))
        host.setParameterNow(p, parameter->convertTo0to1(realValue));
}

int BreakEffectsTarget::numSlices() const
{
    return player.getNumSlices();
}

void BreakEffectsTarget::setPendingStepOffset(int offset)
{
    player.setPendingStepOffset(offset);
}

double BreakEffectsTarget::currentSliceMilliseconds() const
{
    return player.getCurrentSliceMilliseconds();
}

void BreakEffectsTarget::rerollJolt()
{
    // Must be read before the first regeneration, which may change the answer; a sequence that was
    // empty is regenerated twice.
    const bool wasEmpty = jolt.sequenceEmpty();
    jolt.regenerateJoltSequence(JoltModeController::Caller::audioThread);
    if (wasEmpty)
        jolt.regenerateJoltSequence(JoltModeController::Caller::audioThread);
    host.setJoltModeFromAudio(jolt.joltMode(), false);
}
