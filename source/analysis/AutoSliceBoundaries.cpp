/*
 * Turns a mono signal into slice boundaries, as fractions of its length, one more than the slices
 * asked for. compute runs the steps in order: detect finds onsets, one of two refinements moves or
 * picks them, an optional spacing rule thins them, toBoundaries converts them, fitToTarget pads or
 * thins to the count, and a snap to zero crossings comes last. Values are seconds up to
 * toBoundaries and floats from 0 to 1 after it. The exit check goes into the detection and is
 * asked again between steps; once it says stop, compute returns nothing.
 */
#include "analysis/AutoSliceBoundaries.h"

#include "engine/SliceMap.h"

#include "analysis/AttackRefinement.h"
#include "analysis/HitSelection.h"
#include "analysis/SliceAnalyzer.h"
#include "analysis/ZeroCrossingSnap.h"

#include <algorithm>
#include <cmath>

namespace
{
// A single NaN or infinity would spoil every later entry of a running sum, so such samples count
// as silence.
double sampleValue(double x) noexcept
{
    return std::isfinite(x) ? x : 0.0;
}

// The slice map keeps boundaries at least this far apart.
constexpr double sliceMapGapSeconds = 0.05;

// Closer boundaries are dropped later on: by the spacing rule when it is on, by the slice map always.
double minimumGapSeconds(const Onsets::SliceAnalyzerOptions& options)
{
    // A non-finite spacing counts as none. A spacing of 30 ms still gives 0.05 s, while 120 ms
    // gives 0.12 s.
    const double spacing = options.useMinimumSpacing ? options.minimumSpacingMs / 1000.0 : 0.0;
    return std::max(sliceMapGapSeconds, std::isfinite(spacing) ? spacing : 0.0);
}
} // namespace

std::vector<double> AutoSliceBoundaries::detect(const std::vector<double>& samples, double sampleRate,
                                                const Onsets::SliceAnalyzerOptions& options,
                                                const ExitCheck& shouldExit)
{
    const auto method = options.method.isEmpty() ? juce::String("hfc") : options.method;
    if (method == "consensus")
        return Onsets::SliceAnalyzer::findConsensusOnsets(samples, sampleRate, options, shouldExit);
    return Onsets::SliceAnalyzer::findBestOnsets(samples, sampleRate, options.targetCount, method,
                                                 shouldExit);
}

std::vector<double> AutoSliceBoundaries::refine(const std::vector<double>& samples, double sampleRate,
                                                const std::vector<double>& onsets, double windowMs)
{
    const auto length = (int64_t)samples.size();
    // Half the window in whole samples, rounded down: 50 ms at 44100 Hz is 2205 samples, so 1102
    // on either side.
    const int64_t half = (int64_t)(windowMs * sampleRate / 1000.0) / 2;
    std::vector<double> refined;
    refined.reserve(onsets.size());
    // Prefix sums of x and x^2 make every split's variances O(1).
    std::vector<double> sum, sumSquares;

    for (double t : onsets)
    {
        const auto centre = (int64_t)(sampleRate * t);
        const int64_t lo = std::max<int64_t>(0, centre - half);
        const int64_t hi = std::min<int64_t>(length, centre + half);
        // Also catches an onset past the end, where hi falls below lo and the size below would
        // wrap. A split needs five samples before it and six from it on, so a window of ten passes
        // here, finds no split and keeps its time too.
        if (hi - lo <= 9)
        {
            refined.push_back(t);
            continue;
        }

        const auto n = (size_t)(hi - lo);
        sum.assign(n + 1, 0.0);
        sumSquares.assign(n + 1, 0.0);
        for (size_t i = 0; i < n; ++i)
        {
            const double x = sampleValue(samples[(size_t)lo + i]);
            sum[i + 1] = sum[i] + x;
            sumSquares[i + 1] = sumSquares[i] + x * x;
        }
        // Mean of the squares minus the square of the mean. Needs from < to, which the split range
        // below guarantees on both sides.
        auto variance = [&](size_t from, size_t to)
        {
            const double count = (double)(to - from);
            const double mean = (sum[to] - sum[from]) / count;
            return (sumSquares[to] - sumSquares[from]) / count - mean * mean;
        };

        int64_t best = -1;
        double bestScore = 0.0;
        // The score is highest where a quiet stretch meets a loud one. It may be negative
        // throughout, so the first candidate is taken whatever its score; on a tie the earliest
        // split stays.
        for (int64_t s = lo + 5; s <= hi - 6; ++s)
        {
            const auto split = (size_t)(s - lo);
            const double score = variance(split, n) - variance(0, split);
            if (best < 0 || score > bestScore)
            {
                best = s;
                bestScore = score;
            }
        }
        refined.push_back(best >= 0 ? (double)best / sampleRate : t);
    }
    return refined;
}

// compute comes here only when the refinement is not attackStart; that one goes through
// HitSelection, which also picks which hits to keep.
std::vector<double> AutoSliceBoundaries::refineAsChosen(const std::vector<double>& samples, double sampleRate,
                                                        const std::vector<double>& onsets,
                                                        const Onsets::SliceAnalyzerOptions& options)
{
    if (options.refinement == Onsets::Refinement::varianceSplit)
        return refine(samples, sampleRate, onsets, options.optimizeWindowMs);
    return AttackRefinement::refine(samples, sampleRate, onsets, options.optimizeWindowMs);
}

std::vector<float> AutoSliceBoundaries::snapToZeroCrossings(std::vector<float> boundaries,
                                                            const juce::AudioBuffer<float>& audio,
                                                            double sampleRate)
{
    // Goes left to right, so the left neighbour is already snapped and the right one is not yet.
    // The first and last boundaries stay put, and a list of fewer than three is returned as it
    // came.
    for (size_t i = 1; i + 1 < boundaries.size(); ++i)
        boundaries[i] = ZeroCrossingSnap::snapPositionBetween(audio, sampleRate, boundaries[i],
                                                              boundaries[i - 1], boundaries[i + 1]);
    return boundaries;
}

std::vector<double> AutoSliceBoundaries::applyMinimumSpacing(const std::vector<double>& onsets,
                                                             double spacingMs)
{
    std::vector<double> kept;
    // Expects ascending times. The gap is measured from the last kept onset, not the last seen:
    // with 100 ms, onsets at 0, 0.06 and 0.12 s keep 0 and 0.12.
    for (double t : onsets)
        if (kept.empty() || t - kept.back() >= spacingMs / 1000.0)
            kept.push_back(t);
    return kept;
}

std::vector<float> AutoSliceBoundaries::normalise(std::vector<float> positions, double sampleRate, int length)
{
    // The ends are always boundaries; adding them also lets a list of fewer than two entries through.
    positions.push_back(0.0f);
    positions.push_back(1.0f);
    // The gap as a fraction of the audio: for 10 s at 44100 Hz it is 2205 / 441000 = 0.005.
    // Without a length or rate there is no scale to convert by, so it is 0.
    const double minimumGap =
        (length > 0 && sampleRate > 0.0) ? sliceMapGapSeconds * sampleRate / (double)length : 0.0;
    SliceMap::normalise(positions, minimumGap);
    return positions;
}

std::vector<float> AutoSliceBoundaries::toBoundaries(const std::vector<double>& onsets, double sampleRate,
                                                     int length)
{
    std::vector<float> positions{0.0f};
    if (length > 0)
        for (double t : onsets)
        {
            // An onset at time 0 would only repeat the start boundary, so it is left out. One past
            // the end gives more than 1 and is left to normalise.
            const auto p = (float)(sampleRate * t / (double)length);
            if (p > 0.0f)
                positions.push_back(p);
        }
    positions.push_back(1.0f);
    return normalise(std::move(positions), sampleRate, length);
}

std::vector<float> AutoSliceBoundaries::fitToTarget(std::vector<float> boundaries, int targetCount)
{
    // A target of zero or less still yields the two ends, one slice.
    const int wanted = std::max(2, targetCount + 1);
    if (boundaries.size() < 2)
        return SliceMap::evenPositions(wanted - 1);

    // Halves the widest gap until the count is reached, the leftmost on a tie: {0, 0.5, 1} with
    // five wanted gains 0.25, then 0.75. The list must be ascending for the widths to mean
    // anything.
    while ((int)boundaries.size() < wanted)
    {
        size_t widest = 0;
        for (size_t i = 1; i + 1 < boundaries.size(); ++i)
            if (boundaries[i + 1] - boundaries[i] > boundaries[widest + 1] - boundaries[widest])
                widest = i;
        const float mid = 0.5f * (boundaries[widest] + boundaries[widest + 1]);
        boundaries.insert(boundaries.begin() + (std::ptrdiff_t)widest + 1, mid);
    }

    if ((int)boundaries.size() > wanted)
    {
        const auto count = (int)boundaries.size();
        std::vector<float> picked{0.0f};
        for (int i = 1; i <= wanted - 2; ++i)
        {
            // Picks by even steps in rank, not in time or strength: from nine boundaries with five
            // wanted, indices 2, 4 and 6 stay between the ends. There are more boundaries than
            // wanted, so the step exceeds one and no index comes up twice.
            const auto index = std::min((int)std::lround((double)i / (wanted - 1) * (count - 1)), count - 1);
            picked.push_back(boundaries[(size_t)index]);
        }
        picked.push_back(1.0f);
        return picked;
    }
    return boundaries;
}

std::optional<AutoSliceResult> AutoSliceBoundaries::compute(const std::vector<double>& samples,
                                                            double sampleRate,
                                                            const Onsets::SliceAnalyzerOptions& options,
                                                            const ExitCheck& shouldExit)
{
    // One channel to snap on, made only when a snap is wanted.
    juce::AudioBuffer<float> audio;
    // Must cover the same cases as the snap at the end of the other overload, which skips snapping
    // when the audio's length differs from that of samples.
    if (options.snapToZeroCrossings ||
        (options.optimize && options.refinement == Onsets::Refinement::attackStart))
    {
        audio.setSize(1, (int)samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            audio.setSample(0, (int)i, (float)sampleValue(samples[i]));
    }
    return compute(samples, audio, sampleRate, options, shouldExit);
}

std::optional<AutoSliceResult> AutoSliceBoundaries::compute(const std::vector<double>& samples,
                                                            const juce::AudioBuffer<float>& audio,
                                                            double sampleRate,
                                                            const Onsets::SliceAnalyzerOptions& options,
                                                            const ExitCheck& shouldExit)
{
    auto exitRequested = [&] { return shouldExit && shouldExit(); };
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        sampleRate = 44100.0;

    const bool attackRefined = options.optimize && options.refinement == Onsets::Refinement::attackStart;
    // Attack starts are chosen from every detection, so a false one can give way to the next real hit.
    auto detection = options;
    // Only the copy changes; HitSelection and fitToTarget still get the real count.
    if (attackRefined)
        detection.targetCount = 0;
    auto onsets = detect(samples, sampleRate, detection, shouldExit);
    // The onsets carry no mark of a stopped detection, so the check is asked again before they are
    // used.
    if (exitRequested())
        return std::nullopt;
    // Taken before any thinning. Without onsets the boundaries are still filled in by halving, so
    // only success tells hits from filler.
    const bool detected = !onsets.empty();

    if (attackRefined)
        onsets = HitSelection::strongest(samples, sampleRate, onsets, options.targetCount,
                                         options.optimizeWindowMs, minimumGapSeconds(options));
    else if (options.optimize)
        onsets = refineAsChosen(samples, sampleRate, onsets, options);
    // Comes after the refinement, which shifts onsets and so changes their gaps.
    if (options.useMinimumSpacing)
        onsets = applyMinimumSpacing(onsets, options.minimumSpacingMs);
    if (exitRequested())
        return std::nullopt;

    AutoSliceResult result;
    result.success = detected;
    result.boundaries =
        fitToTarget(toBoundaries(onsets, sampleRate, (int)samples.size()), options.targetCount);
    // Runs last so that the midpoints added by fitToTarget are snapped too. Attack starts are
    // snapped even when the option is off.
    if ((attackRefined || options.snapToZeroCrossings) && (size_t)audio.getNumSamples() == samples.size())
        result.boundaries = snapToZeroCrossings(std::move(result.boundaries), audio, sampleRate);
    return result;
}
