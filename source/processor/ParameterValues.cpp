/*
 * Both functions look the parameter up by id on each call and convert between the 0..1 value JUCE
 * stores and the plain value in the parameter's own units.
 */
#include "processor/ParameterValues.h"

namespace ParameterValues
{
float get(juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    if (auto* parameter = state.getParameter(id))
        return parameter->convertFrom0to1(parameter->getValue());
    return 0.0f;
}

void set(juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    if (auto* parameter = state.getParameter(id))
        parameter->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, parameter->convertTo0to1(value)));
}
} // namespace ParameterValues
