#pragma once

#include "processor/ParameterTable.h"
#include "processor/VorloAudioProcessor.h"

#include <atomic>
#include <initializer_list>
#include <optional>

// Values that once confused stored plain and normalised values: each parameter at its ends, its
// default, a legal value inside 0..1 and one outside it (where the range has one).
enum class ValueCase
{
    minimum,
    maximum,
    defaultValue,
    insideZeroToOne,
    outsideZeroToOne
};

inline const char* nameOf(ValueCase c)
{
    switch (c)
    {
        case ValueCase::minimum:
            return "minimum";
        case ValueCase::maximum:
            return "maximum";
        case ValueCase::defaultValue:
            return "default";
        case ValueCase::insideZeroToOne:
            return "inside 0..1";
        case ValueCase::outsideZeroToOne:
            return "outside 0..1";
    }
    return "";
}

inline constexpr ValueCase allValueCases[] = {ValueCase::minimum, ValueCase::maximum, ValueCase::defaultValue,
                                              ValueCase::insideZeroToOne, ValueCase::outsideZeroToOne};

// The plain value a case gives a parameter (a legal one: snapped to its steps), or nothing.
inline std::optional<float> caseValue(const juce::RangedAudioParameter& parameter, ValueCase c)
{
    const auto legal = [&parameter](float normalised) { return parameter.convertFrom0to1(normalised); };
    const auto firstWhere = [&](auto&& wanted) -> std::optional<float>
    {
        for (const float at : {0.37f, 0.7f, 0.13f, 0.9f, 0.55f})
            if (const float v = legal(at); wanted(v))
                return v;
        return std::nullopt;
    };
    switch (c)
    {
        case ValueCase::minimum:
            return legal(0.0f);
        case ValueCase::maximum:
            return legal(1.0f);
        case ValueCase::defaultValue:
            return legal(parameter.getDefaultValue());
        case ValueCase::insideZeroToOne:
            return firstWhere([](float v) { return v > 0.0f && v < 1.0f; });
        case ValueCase::outsideZeroToOne:
            return firstWhere([](float v) { return v < 0.0f || v > 1.0f; });
    }
    return std::nullopt;
}

// Sets every parameter that has a value for the case, as a host would.
inline void setEveryParameter(VorloAudioProcessor& processor, ValueCase c)
{
    for (const auto& definition : ParameterTable::all())
    {
        auto* parameter = processor.params().parameter(definition.param);
        if (const auto value = caseValue(*parameter, c))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(*value));
    }
}

// Counts the changes a processor reports to its host.
struct HostNotificationCounter : juce::AudioProcessorListener
{
    explicit HostNotificationCounter(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~HostNotificationCounter() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        ++count;
        lastIndex = index;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::atomic<int> count{0};
    std::atomic<int> lastIndex{-1};
};
