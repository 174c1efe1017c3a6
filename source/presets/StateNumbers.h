#pragma once

#include <juce_core/juce_core.h>

// Number conversions for values read from saved state and preset files. JUCE's own integer
// parsing overflows on out-of-range text (undefined behaviour); these saturate instead.
struct StateNumbers
{
    // Same reading as juce::String::getIntValue (leading spaces, optional '-', digits), clamped
    // to the int range.
    static int parseInt(const juce::String& text) noexcept;
    static int toInt(const juce::var& value) noexcept;
};
