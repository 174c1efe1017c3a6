/*
 * Resolves each table row to its parameter object once, at construction, then reads and writes
 * through that cache by enum index. The state's layout must come from the same table, because
 * value() picks its downcast from the row's kind.
 */
#include "processor/ParameterHandles.h"

#include <cmath>

ParameterHandles::ParameterHandles(juce::AudioProcessorValueTreeState& state)
{
    for (const auto& definition : ParameterTable::all())
    {
        auto& entry = entries[index(definition.param)];
        entry.parameter = state.getParameter(definition.id);
        entry.kind = definition.kind;
        jassert(entry.parameter != nullptr);
    }
}

float ParameterHandles::value(Param p) const noexcept
{
    const auto& entry = entries[index(p)];
    if (entry.parameter == nullptr)
        return 0.0f;

    switch (entry.kind)
    {
        case ParameterKind::boolean:
            return static_cast<juce::AudioParameterBool*>(entry.parameter)->get() ? 1.0f : 0.0f;
        case ParameterKind::choice:
            return static_cast<float>(static_cast<juce::AudioParameterChoice*>(entry.parameter)->getIndex());
        case ParameterKind::integer:
            return static_cast<float>(static_cast<juce::AudioParameterInt*>(entry.parameter)->get());
        case ParameterKind::floating:
            break;
    }
    return static_cast<juce::AudioParameterFloat*>(entry.parameter)->get();
}

void ParameterHandles::setNotifyingHost(Param p, float realValue) const
{
    auto* parameter = entries[index(p)].parameter;
    // jlimit would let a NaN through, so non-finite values are dropped here.
    if (parameter == nullptr || !std::isfinite(realValue))
        return;
    // Rate 1.0 in 0.1 to 4.0 with skew 0.5 becomes sqrt(0.9 / 3.9), about 0.48.
    parameter->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, parameter->convertTo0to1(realValue)));
}
