/*
 * Smooths a seven-value novelty history, subtracts a threshold built from its median and mean, and
 * tests the last three results for a peak.
 */
#include "analysis/PeakPicker.h"

namespace Onsets
{
PeakPicker::PeakPicker(double thresholdToUse)
    : threshold(thresholdToUse), filter({0.15998789, 0.31997577, 0.15998789}, {1.0, 0.23484048, 0.0})
{
}

double PeakPicker::process(double novelty) noexcept
{
    history.push(novelty);
    filtered.copy(history);
    filter.doFiltFilt(filtered);

    const double mean = filtered.mean();
    const double median = filtered.median(scratch);
    peek.push(filtered[5] - median - mean * threshold);

    // A parabola through 1, 3, 2 peaks at 1 + 0.5 * (-1) / (-3), about 1.17; the strict test keeps
    // the divisor below zero.
    const double p0 = peek[0], p1 = peek[1], p2 = peek[2];
    if (!(p1 > p0 && p1 > p2 && p1 > 0.0))
        return 0.0;
    return 1.0 + 0.5 * (p0 - p2) / (p0 - 2.0 * p1 + p2);
}
} // namespace Onsets
