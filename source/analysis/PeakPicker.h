#pragma once

#include "analysis/Filter.h"
#include "analysis/Fvec.h"

namespace Onsets
{
// Adaptive-threshold peak picker over a short history of novelty values.
class PeakPicker
{
public:
    static constexpr double defaultThreshold = 0.02;

    explicit PeakPicker(double threshold = defaultThreshold);

    // Feeds one novelty value; returns the refined peak position in hops (about 0.5 to 1.5) when the
    // window's middle value is a peak, else 0.
    double process(double novelty) noexcept;

private:
    double threshold;
    Filter filter;
    Fvec history{7};
    Fvec filtered{7};
    Fvec scratch{7};
    Fvec peek{3};
};
} // namespace Onsets
