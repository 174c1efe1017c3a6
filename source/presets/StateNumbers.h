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

    // JUCE's number reader gathers an exponent's digits in an int, which overflows (undefined
    // behaviour) past nine significant digits; such an exponent means infinity or zero already, so
    // it is cut to nine nines. Text JUCE reads safely comes back as it is.
    static juce::String withReadableExponents(const juce::String& text);
    // A value as a double, text read with the exponent cut as above; may be infinite or NaN.
    static double toDouble(const juce::var& value);
};
