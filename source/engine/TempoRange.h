#pragma once

#include <algorithm>

// The tempi the instrument plays at, for the sample and the project alike: the range of both tempo
// parameters and of every tempo taken from a host, a MIDI clock or a setter.
struct TempoRange
{
    static constexpr float minBpm = 20.0f;
    static constexpr float maxBpm = 300.0f;

    template <typename Number> static constexpr Number clamp(Number bpm) noexcept
    {
        return std::clamp(bpm, static_cast<Number>(minBpm), static_cast<Number>(maxBpm));
    }
};
