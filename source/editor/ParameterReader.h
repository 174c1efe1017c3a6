#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Read access to the host parameters' plain values, for window collaborators that only need to
// look (tunnelling reads tunnelDistance, tunnelDurationMs and tunnelEnabled). The editor hands
// them a ParameterTreeReader over the processor's parameter tree; tests hand them a table.
class ParameterReader
{
public:
    virtual ~ParameterReader() = default;

    // The parameter's current plain value; empty when there is no such parameter.
    virtual std::optional<float> getRawValue(const juce::String& parameterId) const = 0;
};

class ParameterTreeReader final : public ParameterReader
{
public:
    explicit ParameterTreeReader(juce::AudioProcessorValueTreeState& tree) : parameters(tree) {}

    std::optional<float> getRawValue(const juce::String& parameterId) const override
    {
        if (const auto* value = parameters.getRawParameterValue(parameterId))
            return value->load();
        return std::nullopt;
    }

private:
    juce::AudioProcessorValueTreeState& parameters;
};
