#include "analysis/AttackRefinement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// The rise is measured on the slope of the signal (first difference), which weighs the noise of a
// hat or snare's attack above the low decay of a kick it lands on.
constexpr double beforeSeconds = 0.003;
constexpr double afterSeconds = 0.0015;
// The detector places a hit within a few milliseconds; a rise farther off belongs to another hit.
constexpr double maximumReachSeconds = 0.020;
constexpr double quietSearchSeconds = 0.002;
constexpr double quietFrameSeconds = 0.00025;

double finite(double x) noexcept
{
    return std::isfinite(x) ? x : 0.0;
}

// Mean squares of the signal and of its slope over any span of [from, to) in O(1); spans are
// clamped to it. Built per onset, so memory stays that of a few milliseconds.
class LocalEnergy
{
public:
    LocalEnergy(const std::vector<double>& samples, int64_t from, int64_t to)
        : first(std::max<int64_t>(0, from)), level((size_t)std::max<int64_t>(0, to - first) + 1, 0.0),
          slope(level.size(), 0.0)
    {
        double previous = first > 0 ? finite(samples[(size_t)first - 1]) : 0.0;
        for (size_t i = 0; i + 1 < level.size(); ++i)
        {
            const double x = finite(samples[(size_t)first + i]);
            level[i + 1] = level[i] + x * x;
            slope[i + 1] = slope[i] + (x - previous) * (x - previous);
            previous = x;
        }
    }

    double levelMean(int64_t from, int64_t to) const { return mean(level, from, to); }
    double slopeMean(int64_t from, int64_t to) const { return mean(slope, from, to); }

private:
    double mean(const std::vector<double>& sums, int64_t from, int64_t to) const
    {
        const auto last = first + (int64_t)sums.size() - 1;
        from = std::clamp(from, first, last);
        to = std::clamp(to, first, last);
        return to > from ? (sums[(size_t)(to - first)] - sums[(size_t)(from - first)]) / (double)(to - from)
                         : 0.0;
    }

    int64_t first;
    std::vector<double> level, slope;
};
} // namespace

std::vector<double> AttackRefinement::refine(const std::vector<double>& samples, double sampleRate,
                                             const std::vector<double>& onsets, double windowMs)
{
    std::vector<double> refined(onsets);
    if (samples.empty() || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return refined;

    const auto length = (int64_t)samples.size();
    const auto before = std::max<int64_t>(1, (int64_t)(beforeSeconds * sampleRate));
    const auto after = std::max<int64_t>(1, (int64_t)(afterSeconds * sampleRate));
    const auto quietSearch = (int64_t)(quietSearchSeconds * sampleRate);
    const auto quietFrame = std::max<int64_t>(1, (int64_t)(quietFrameSeconds * sampleRate));
    const double reachMs = std::clamp(windowMs, 0.0, 2000.0 * maximumReachSeconds);
    const auto half = (int64_t)(reachMs * sampleRate / 1000.0) / 2;
    auto sampleOf = [&](double t) { return std::clamp<int64_t>((int64_t)(sampleRate * t), 0, length - 1); };

    for (size_t k = 0; k < onsets.size(); ++k)
    {
        if (!std::isfinite(onsets[k]))
            continue;
        const auto centre = sampleOf(onsets[k]);
        int64_t lo = centre - half, hi = centre + half;
        if (k > 0 && std::isfinite(onsets[k - 1]))
            lo = std::max(lo, (centre + sampleOf(onsets[k - 1])) / 2 + 1);
        if (k + 1 < onsets.size() && std::isfinite(onsets[k + 1]))
            hi = std::min(hi, (centre + sampleOf(onsets[k + 1])) / 2 - 1);
        lo = std::max<int64_t>(lo, 0);
        hi = std::min<int64_t>(hi, length - 1);
        if (hi < lo)
            continue;

        const LocalEnergy energy(samples, lo - before - quietSearch - quietFrame,
                                 std::min(length, hi + after + quietFrame));
        // Keeps the ratio finite in digital silence without hiding a soft hit.
        const double floor = 1.0e-12 + 1.0e-6 * energy.slopeMean(lo - before, hi + after);

        int64_t rise = centre;
        double steepest = -1.0;
        for (int64_t s = lo; s <= hi; ++s)
        {
            const double ratio =
                (energy.slopeMean(s, s + after) + floor) / (energy.slopeMean(s - before, s) + floor);
            if (ratio > steepest)
            {
                steepest = ratio;
                rise = s;
            }
        }

        int64_t quiet = rise;
        double quietest = energy.levelMean(rise - quietFrame, rise + quietFrame);
        for (int64_t s = rise - 1; s >= std::max<int64_t>(0, rise - quietSearch); --s)
        {
            const double e = energy.levelMean(s - quietFrame, s + quietFrame);
            if (e < quietest)
            {
                quietest = e;
                quiet = s;
            }
        }
        refined[k] = (double)quiet / sampleRate;
    }
    return refined;
}
