#include "presets/StateNumbers.h"

#include <cmath>
#include <limits>

int StateNumbers::parseInt(const juce::String& text) noexcept
{
    // One above the largest int, so that the smallest int's magnitude fits: "-2147483648" is read
    // exactly, while the same digits without the sign end at 2147483647.
    constexpr juce::int64 limit = static_cast<juce::int64>(std::numeric_limits<int>::max()) + 1;

    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    juce::int64 magnitude = 0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        magnitude = juce::jmin(limit, magnitude * 10 + static_cast<juce::int64>(c - '0'));

    const auto value = negative ? -magnitude : magnitude;
    return static_cast<int>(
        juce::jlimit<juce::int64>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), value));
}

int StateNumbers::toInt(const juce::var& value) noexcept
{
    if (value.isString())
        return parseInt(value.toString());

    if (value.isDouble())
    {
        const double d = value;
        // Infinity gives 0 too, not the nearest int limit; NaN has no int value to cast to.
        if (!std::isfinite(d))
            return 0;
        return static_cast<int>(
            juce::jlimit<double>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), d));
    }

    if (value.isInt64())
    {
        const juce::int64 i = value;
        return static_cast<int>(
            juce::jlimit<juce::int64>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), i));
    }

    if (value.isInt() || value.isBool())
        return static_cast<int>(value);

    return 0;
}

juce::String StateNumbers::withReadableExponents(const juce::String& text)
{
    if (!text.containsAnyOf("eE"))
        return text;

    auto bytes = text.toStdString();
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] != 'e' && bytes[i] != 'E')
            continue;
        auto first = i + 1;
        if (first < bytes.size() && (bytes[first] == '+' || bytes[first] == '-'))
            ++first;
        // Leading zeros do not count towards the nine digits, so "1e0000000005" stays unchanged.
        while (first < bytes.size() && bytes[first] == '0')
            ++first;
        auto end = first;
        while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9')
            ++end;
        // In "1e-12345678901" first is 3 and end is 14; those eleven digits become nine nines,
        // giving "1e-999999999".
        if (end - first > 9)
            bytes.replace(first, end - first, "999999999");
    }
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

double StateNumbers::toDouble(const juce::var& value)
{
    if (value.isString())
        return withReadableExponents(value.toString()).getDoubleValue();
    return static_cast<double>(value);
}
