#include "processor/ParameterHandles.h"

#include <cmath>

ParameterHandles::ParameterHandles(juce::AudioProcessorValueTreeState& state)
{
    for (int i = 0; i < numParams; ++i)
    {
        auto& entry = entries[static_cast<size_t>(i)];
        entry.parameter = state.getParameter(paramIdsInOrder[static_cast<size_t>(i)]);
        jassert(entry.parameter != nullptr);

        if (dynamic_cast<juce::AudioParameterBool*>(entry.parameter) != nullptr)
            entry.kind = Kind::boolean;
        else if (dynamic_cast<juce::AudioParameterChoice*>(entry.parameter) != nullptr)
            entry.kind = Kind::choice;
        else if (dynamic_cast<juce::AudioParameterInt*>(entry.parameter) != nullptr)
            entry.kind = Kind::integer;
        else
            entry.kind = Kind::floating;
    }
}

float ParameterHandles::value(Param p) const noexcept
{
    const auto& entry = entries[index(p)];
    if (entry.parameter == nullptr)
        return 0.0f;

    switch (entry.kind)
    {
        case Kind::boolean:
            return static_cast<juce::AudioParameterBool*>(entry.parameter)->get() ? 1.0f : 0.0f;
        case Kind::choice:
            return static_cast<float>(static_cast<juce::AudioParameterChoice*>(entry.parameter)->getIndex());
        case Kind::integer:
            return static_cast<float>(static_cast<juce::AudioParameterInt*>(entry.parameter)->get());
        case Kind::floating:
            break;
    }
    return static_cast<juce::AudioParameterFloat*>(entry.parameter)->get();
}

void ParameterHandles::setNotifyingHost(Param p, float realValue) const
{
    auto* parameter = entries[index(p)].parameter;
    if (parameter == nullptr || !std::isfinite(realValue))
        return;
    parameter->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, parameter->convertTo0to1(realValue)));
}
