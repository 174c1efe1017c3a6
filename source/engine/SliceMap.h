#pragma once

#include <vector>

// Rules for lists of slice boundaries (fractions of a buffer's length, ascending, in [0, 1]).
struct SliceMap
{
    // Drops non-finite values, clamps to [0, 1], sorts, removes duplicates and adds the ends 0 and 1.
    // Then, when minimumGap > 0, drops boundaries closer than minimumGap to the last kept one; the
    // final 1.0 replaces the last kept boundary when it is too close to it.
    // Returns false (leaving `values` as it came) when fewer than two entries were given.
    static bool normalise(std::vector<float>& values, double minimumGap);

    // For lists installed as they are: drops non-finite values, clamps and sorts, nothing else.
    static void makeSafe(std::vector<float>& values);

    // Sample index of a boundary: the boundary times the length, truncated toward zero.
    static int toSample(float boundary, int length) noexcept
    {
        return static_cast<int>(static_cast<double>(boundary) * static_cast<double>(length));
    }
};
