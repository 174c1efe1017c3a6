/*
 * Runs tables of juce::var values through the StateNumbers conversions and compares the results
 * exactly. Integers saturate at the limits of int, doubles go to infinity or zero, and text that
 * does not start with a number reads as 0 when converted to int.
 */
#include "presets/StateNumbers.h"

#include <gtest/gtest.h>

#include <limits>

TEST(StateNumbers, IntegersFromTextAndVarsSaturate)
{
    constexpr int maxInt = std::numeric_limits<int>::max();
    constexpr int minInt = std::numeric_limits<int>::min();

    struct Case
    {
        juce::var value;
        int expected;
    };
    // Keeping only the low 32 bits of 2^40 would give 0, so that row tells saturation from
    // truncation.
    const Case cases[] = {
        {"42", 42},
        {"  -7", -7},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", maxInt},
        {"2147483648", maxInt},
        {"-2147483648", minInt},
        {"-99999999999999999999999", minInt},
        {"99999999999999999999999", maxInt},
        {3.9, 3},
        {1.0e300, maxInt},
        {-1.0e300, minInt},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {juce::int64(1) << 40, maxInt},
        {true, 1},
        {17, 17},
        {juce::var(), 0},
    };

    for (const auto& c : cases)
        EXPECT_EQ(StateNumbers::toInt(c.value), c.expected) << c.value.toString();
}

TEST(StateNumbers, LongExponentsReadAsInfinityOrZeroWithoutOverflow)
{
    struct Case
    {
        juce::var value;
        double expected;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"2.5e1", 25.0},
        {"1e99999999999", infinity},
        {"-1E+000000000000000000000000000099999999999", -infinity},
        {"1e-99999999999", 0.0},
        {"0.5", 0.5},
        {0.25, 0.25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StateNumbers::toDouble(c.value), c.expected) << c.value.toString();
    // Only the eleven-digit exponent is cut, to nine nines; 1e5 in the same text stays as it was.
    EXPECT_EQ(StateNumbers::withReadableExponents("1e5,2e12345678901"), "1e5,2e999999999");
}
