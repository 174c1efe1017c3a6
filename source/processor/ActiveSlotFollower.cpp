/*
 * Listens to the parameters that belong to a stored preset and, when follow() runs, captures the
 * whole sound into the active slot if one of them has changed.
 */
#include "processor/ActiveSlotFollower.h"

#include "presets/ParameterCapture.h"

ActiveSlotFollower::ActiveSlotFollower(juce::AudioProcessorValueTreeState& state, InstancePresetSlots& store)
    : parameters(state), slots(store)
{
    for (auto* parameter : parameters.processor.getParameters())
        if (const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (!ParameterCapture::isEphemeralParam(ranged->paramID) &&
                !ParameterCapture::isSampleSpecificParam(ranged->paramID))
                parameter->addListener(this);
}

ActiveSlotFollower::~ActiveSlotFollower()
{
    for (auto* parameter : parameters.processor.getParameters())
        parameter->removeListener(this);
}

void ActiveSlotFollower::follow()
{
    // The flag is taken down before the capture, so a change that arrives during it raises the
    // flag again and is stored by the next call.
    if (changed.exchange(false, std::memory_order_acq_rel) && slots.hasPresetState())
        slots.setActiveSlotParameters(ParameterCapture::capture(parameters));
}
