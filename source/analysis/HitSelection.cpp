/*
 * Rates detected hits by how loud they sound and keeps the loudest few. strongest() has
 * AttackRefinement move the onsets to their attacks, measures those through loudness() and rms(),
 * then walks them from loud to quiet, keeping each one that stands clear of those already kept,
 * and sorts the result back into time order. The functions hold no state.
 */
#include "analysis/HitSelection.h"

#include "analysis/AttackRefinement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace
{
double rms(const std::vector<double>& samples, int64_t from, int64_t to)
{
    from = std::clamp<int64_t>(from, 0, (int64_t)samples.size());
    to = std::clamp<int64_t>(to, from, (int64_t)samples.size());
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    // A non-finite sample adds nothing to the sum but still counts in the divisor, so it acts as
    // silence.
    for (auto i = from; i < to; ++i)
        if (std::isfinite(samples[(size_t)i]))
            sum += samples[(size_t)i] * samples[(size_t)i];
    return std::sqrt(sum / (double)(to - from));
}

bool validRate(double sampleRate) noexcept
{
    return sampleRate > 0.0 && std::isfinite(sampleRate);
}
} // namespace

std::vector<double> HitSelection::loudness(const std::vector<double>& samples, double sampleRate,
                                           const std::vector<double>& attacks)
{
    std::vector<double> levels(attacks.size(), 0.0);
    if (!validRate(sampleRate))
        return levels;
    const auto span = (int64_t)(loudnessSeconds * sampleRate);
    for (size_t i = 0; i < attacks.size(); ++i)
    {
        if (!std::isfinite(attacks[i]))
            continue;
        const auto from = (int64_t)(attacks[i] * sampleRate);
        auto to = from + span;
        // At 44100 Hz the span is 2205 samples; with the next attack 20 ms later it ends after
        // about 882. Two attacks on the same sample leave an empty range, so the first gets level
        // 0.
        if (i + 1 < attacks.size() && std::isfinite(attacks[i + 1]))
            to = std::min(to, (int64_t)(attacks[i + 1] * sampleRate));
        levels[i] = rms(samples, from, to);
    }
    return levels;
}

std::vector<double> HitSelection::strongest(const std::vector<double>& samples, double sampleRate,
                                            const std::vector<double>& onsets, int target, double windowMs,
                                            double minimumGapSeconds)
{
    auto attacks = AttackRefinement::refine(samples, sampleRate, onsets, windowMs);
    if (target < 1 || !validRate(sampleRate))
        return attacks;

    const auto levels = loudness(samples, sampleRate, attacks);
    std::vector<size_t> order(attacks.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Stable, so equally loud hits keep their time order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return levels[a] > levels[b]; });

    const double gap = std::isfinite(minimumGapSeconds) ? std::max(0.0, minimumGapSeconds) : 0.0;
    std::vector<double> kept;
    kept.reserve((size_t)target);
    for (auto i : order)
    {
        if ((int)kept.size() >= target)
            break;
        const double t = attacks[i];
        if (!std::isfinite(t))
            continue;
        // With a gap of 0.05 and hits at 1.00, 1.03 and 1.20 s, loudest first, 1.03 is dropped and
        // 1.20 can take the slot.
        const bool clear =
            std::none_of(kept.begin(), kept.end(), [&](double k) { return std::abs(k - t) < gap; });
        if (clear)
            kept.push_back(t);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}
