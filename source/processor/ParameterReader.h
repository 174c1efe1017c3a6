#pragma once

#include "processor/ParameterHandles.h"

#include <optional>

// Read access to the host parameters' plain values, for collaborators that only need to
// look (tunnelling reads tunnelDistance, tunnelDurationMs and tunnelEnabled). The session hands
// them a ParameterHandlesReader over the processor's params(); tests hand them a table.
class ParameterReader
{
public:
    virtual ~ParameterReader() = default;

    // The parameter's current plain value; empty when the processor has no such parameter.
    virtual std::optional<float> getValue(Param parameter) const = 0;
};

class ParameterHandlesReader final : public ParameterReader
{
public:
    explicit ParameterHandlesReader(const ParameterHandles& handles) : parameters(handles) {}

    std::optional<float> getValue(Param parameter) const override
    {
        if (parameters.parameter(parameter) == nullptr)
            return std::nullopt;
        return parameters.value(parameter);
    }

private:
    const ParameterHandles& parameters;
};
