/*
 * Shifts, clears and averages a buffer of values; push leaves an empty one alone, and its mean and
 * median are 0.
 */
#include "analysis/Fvec.h"

#include <algorithm>
#include <numeric>

namespace Onsets
{
void Fvec::clear() noexcept
{
    std::fill(data.begin(), data.end(), 0.0);
}

void Fvec::push(double value) noexcept
{
    if (data.empty())
        return;
    // The length stays fixed: pushing 4 onto {1, 2, 3} gives {2, 3, 4}.
    std::move(data.begin() + 1, data.end(), data.begin());
    data.back() = value;
}

double Fvec::mean() const noexcept
{
    if (data.empty())
        return 0.0;
    return std::accumulate(data.begin(), data.end(), 0.0) / (double)data.size();
}

double Fvec::median(Fvec& scratch) const
{
    if (data.empty())
        return 0.0;
    scratch.data.assign(data.begin(), data.end());
    auto& s = scratch.data;
    const size_t mid = s.size() / 2;
    std::nth_element(s.begin(), s.begin() + (std::ptrdiff_t)mid, s.end());
    if (s.size() % 2 == 1)
        return s[mid];
    const double upper = s[mid];
    // nth_element leaves nothing larger before mid, so the lower middle value is the maximum
    // there. {4, 1, 3, 2} gives 3 and 2, median 2.5.
    const double lower = *std::max_element(s.begin(), s.begin() + (std::ptrdiff_t)mid);
    return 0.5 * (lower + upper);
}
} // namespace Onsets
