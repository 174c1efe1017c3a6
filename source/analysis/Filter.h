#pragma once

#include "analysis/Fvec.h"

#include <array>

namespace Onsets
{
// Direct-form IIR filter of order 3: y = b0 x + sum_k (b_k x[-k] - a_k y[-k]), a[0] = 1.
class Filter
{
public:
    Filter(std::array<double, 3> feedForward, std::array<double, 3> feedback) noexcept;

    // Filters in place; the histories carry over from the previous call until reset.
    void doFilter(Fvec& signal) noexcept;
    // Zero-phase: forward pass, then a backward pass, each from cleared state.
    void doFiltFilt(Fvec& signal) noexcept;
    void reset() noexcept;

    std::array<double, 3> a{};
    std::array<double, 3> b{};
    std::array<double, 3> x{};
    std::array<double, 3> y{};
};
} // namespace Onsets
