#pragma once

#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Typed, cached access to every host parameter, so the audio thread never looks a parameter up by
// name. Values are read from the parameter objects themselves rather than the value tree's raw
// atomics, because AudioProcessorParameter::setValue does not update those until listeners run;
// this way a value set from the audio thread is seen in the same block.
class ParameterHandles
{
public:
    explicit ParameterHandles(juce::AudioProcessorValueTreeState& state);

    juce::RangedAudioParameter* parameter(Param p) const noexcept { return entries[index(p)].parameter; }

    // Real (denormalised) value; choices give their index, booleans 0 or 1.
    float value(Param p) const noexcept;
    bool isOn(Param p) const noexcept { return value(p) > 0.5f; }
    int asInt(Param p) const noexcept { return static_cast<int>(value(p)); }

    // Message thread: sets a parameter by its real value through its own range (skew included),
    // clamped to the range, and tells the host.
    void setNotifyingHost(Param p, float realValue) const;

private:
    struct Entry
    {
        juce::RangedAudioParameter* parameter = nullptr;
        ParameterKind kind = ParameterKind::floating;
    };

    static size_t index(Param p) noexcept { return static_cast<size_t>(p); }

    std::array<Entry, numParams> entries{};
};
