#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Plain (unnormalised) parameter values by id. Unknown ids read 0 and write nothing.
namespace ParameterValues
{
float get(juce::AudioProcessorValueTreeState& state, const juce::String& id);

// Maps `value` through the parameter's own range (skew included), clamps it to the range and tells
// the host.
void set(juce::AudioProcessorValueTreeState& state, const juce::String& id, float value);
} // namespace ParameterValues
