#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The sound as a tree of "PARAM" elements, and back. A capture writes each parameter twice: its
// plain value as "actualValue" and its normalised value as "value"; applying prefers
// "actualValue", so a capture applied to the parameters it was taken from moves nothing.
//
// What "value" means depends on who wrote the tree: JUCE's own parameter state (a host state, the
// processor's defaults) keeps plain values there; a preset element without "actualValue" may hold
// either (inside 0..1 it reads as normalised, outside as plain), as presets always have.
namespace ParameterCapture
{
enum class ValueField
{
    presetValue,
    plainValue
};

// Never stored nor applied: the sequencer switch, and the settings that travel with the file.
bool isEphemeralParam(const juce::String& id);
bool isSampleSpecificParam(const juce::String& id);

// The live parameter state with both values on every element, less the ephemeral and
// sample-specific parameters and every root property.
juce::ValueTree capture(juce::AudioProcessorValueTreeState& parameters);

// Writes both values of the parameter's current value into an element.
void writeValues(juce::ValueTree& element, const juce::RangedAudioParameter& parameter);

// The normalised value an element asks of a parameter, or nothing when it holds no finite value.
std::optional<float> requestedValue(const juce::ValueTree& element,
                                    const juce::RangedAudioParameter& parameter, ValueField meaningOfValue);

// Sets every parameter the tree names (depth first; not the ephemeral or sample-specific ones)
// and tells the host, skipping those that already hold the value. Returns how many moved.
int apply(juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& tree,
          ValueField meaningOfValue);

// States the plain "value" of every element of JUCE's parameter state that has no "actualValue"
// as its "actualValue", so that it applies as what it is.
void markValuesPlain(juce::ValueTree& tree);
} // namespace ParameterCapture
