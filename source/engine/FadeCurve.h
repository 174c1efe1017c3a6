#pragma once

#include <array>

// The quarter sine of equal-power fades, read from a table with linear interpolation: cheaper than
// sinf per sample, within 1e-7 of it, and a pure function of the ratio, so the output never depends
// on where a block is split.
class FadeCurve
{
public:
    // sin(ratio * pi / 2), the ratio clamped to [0, 1] (NaN counts as 0).
    static float rise(float ratio) noexcept
    {
        ratio = ratio > 0.0f ? (ratio < 1.0f ? ratio : 1.0f) : 0.0f;
        const float x = ratio * static_cast<float>(points);
        const int i = static_cast<int>(x);
        const float* t = table().data() + i;
        return t[0] + (t[1] - t[0]) * (x - static_cast<float>(i));
    }

    // cos(ratio * pi / 2), the ratio clamped to [0, 1].
    static float fall(float ratio) noexcept { return rise(1.0f - ratio); }

private:
    static constexpr int points = 2048;
    using Table = std::array<float, points + 2>;
    static const Table& table() noexcept;
};
