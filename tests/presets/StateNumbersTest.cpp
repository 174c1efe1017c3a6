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
