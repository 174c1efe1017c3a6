/*
 * Runs a three-coefficient recursive filter over a buffer in place, either once with carried-over
 * histories or in both directions so that the delays cancel.
 */
#include "analysis/Filter.h"

#include <algorithm>

namespace Onsets
{
Filter::Filter(std::array<double, 3> feedForward, std::array<double, 3> feedback) noexcept
    : a(feedback), b(feedForward)
{
}

void Filter::reset() noexcept
{
    x.fill(0.0);
    y.fill(0.0);
}

void Filter::doFilter(Fvec& signal) noexcept
{
    for (auto& sample : signal.data)
    {
        x[0] = sample;
        y[0] = b[0] * x[0];
        for (size_t k = 1; k < 3; ++k)
            y[0] += b[k] * x[k] - a[k] * y[k];
        sample = y[0];
        // The older slot is filled first; the other order would put the newest value in both.
        x[2] = x[1];
        x[1] = x[0];
        y[2] = y[1];
        y[1] = y[0];
    }
}

void Filter::doFiltFilt(Fvec& signal) noexcept
{
    reset();
    doFilter(signal);
    std::reverse(signal.data.begin(), signal.data.end());
    // Keeps the tail of the forward pass out of the backward one.
    reset();
    doFilter(signal);
    std::reverse(signal.data.begin(), signal.data.end());
}
} // namespace Onsets
