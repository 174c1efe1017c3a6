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

// Mean squares over any span in O(1).
class RunningEnergy
{
public:
    RunningEnergy(const std::vector<double>& samples, bool ofSlope) : sums(samples.size() + 1, 0.0)
    {
        double previous = 0.0;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const double x = std::isfinite(samples[i]) ? samples[i] : 0.0;
            const double y = ofSlope ? x - previous : x;
            previous = x;
            sums[i + 1] = sums[i] + y * y;
        }
    }

    // Over [from, to), both clamped to the signal.
    double mean(int64_t from, int64_t to) const
    {
        from = std::clamp<int64_t>(from, 0, length());
        to = std::clamp<int64_t>(to, 0, length());
        return to > from ? (sums[(size_t)to] - sums[(size_t)from]) / (double)(to - from) : 0.0;
    }

    int64_t length() const { return (int64_t)sums.size() - 1; }

private:
    std::vector<double> sums;
};
} // namespace

std::vector<double> AttackRefinement::refine(const std::vector<double>& samples, double sampleRate,
                                             const std::vector<double>& onsets, double windowMs)
{
    std::vector<double> refined(onsets);
    if (samples.empty() || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return refined;

    const RunningEnergy level(samples, false);
    const RunningEnergy slope(samples, true);
    const auto length = level.length();
    const auto before = std::max<int64_t>(1, (int64_t)(beforeSeconds * sampleRate));
    const auto after = std::max<int64_t>(1, (int64_t)(afterSeconds * sampleRate));
    const auto quietSearch = (int64_t)(quietSearchSeconds * sampleRate);
    const auto quietFrame = std::max<int64_t>(1, (int64_t)(quietFrameSeconds * sampleRate));
    const double reachMs = std::clamp(windowMs, 0.0, 2000.0 * maximumReachSeconds);
    const auto half = (int64_t)(reachMs * sampleRate / 1000.0) / 2;
    // Keeps the ratio finite in digital silence without hiding a soft hit.
    const double floor = 1.0e-12 + 1.0e-6 * slope.mean(0, length);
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

        int64_t rise = centre;
        double steepest = -1.0;
        for (int64_t s = lo; s <= hi; ++s)
        {
            const double ratio = (slope.mean(s, s + after) + floor) / (slope.mean(s - before, s) + floor);
            if (ratio > steepest)
            {
                steepest = ratio;
                rise = s;
            }
        }

        int64_t quiet = rise;
        double quietest = level.mean(rise - quietFrame, rise + quietFrame);
        for (int64_t s = rise - 1; s >= std::max<int64_t>(0, rise - quietSearch); --s)
        {
            const double e = level.mean(s - quietFrame, s + quietFrame);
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
