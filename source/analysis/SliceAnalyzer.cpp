/*
 * Finds slice points in a signal, either with one onset method or by agreement between several.
 * Both ways run an OnsetDetectorBank and can cut the list down to the loudest onsets; the
 * consensus way first pools the onsets of all its methods, groups those close in time and gives
 * each large enough group one time. Results come back in ascending order of time.
 */
#include "analysis/SliceAnalyzer.h"

#include "analysis/OnsetDetectorBank.h"

#include <algorithm>
#include <cmath>

namespace Onsets
{
namespace
{
// Loudness of the 50 ms that follow an onset, 2205 samples at 44100 Hz, used to rank onsets
// against each other.
double rmsAfter(const std::vector<double>& samples, double sampleRate, double time)
{
    const double startPos = sampleRate * time;
    // The negated test also catches a NaN position, which must not reach the cast to size_t.
    if (!(startPos >= 0.0) || startPos >= (double)samples.size())
        return 0.0;
    const auto start = (size_t)startPos;
    const auto length = (size_t)std::max(0.0, sampleRate * 0.05);
    // Near the end of the signal the window is shorter, and the mean is taken over its actual
    // length.
    const size_t end = std::min(samples.size(), start + length);
    if (end <= start)
        return 0.0;
    double sum = 0.0;
    // Skipped samples still count in the divisor, so they act as silence.
    for (size_t i = start; i < end; ++i)
        if (std::isfinite(samples[i]))
            sum += samples[i] * samples[i];
    return std::sqrt(sum / (double)(end - start));
}
} // namespace

std::vector<double> SliceAnalyzer::detectOnsetsInternal(const std::vector<double>& samples, double sampleRate,
                                                        const juce::String& method,
                                                        const ExitCheck& shouldExit,
                                                        const DetectorSettings& settings)
{
    // One method in gives one list out, so front() exists even when no onset is found.
    OnsetDetectorBank detector({OnsetMethod::fromName(method)}, sampleRate, settings);
    return std::move(detector.detect(samples, shouldExit).front());
}

std::vector<double> SliceAnalyzer::keepStrongest(const std::vector<double>& samples, double sampleRate,
                                                 const std::vector<double>& onsets, int target)
{
    std::vector<OnsetWithEnergy> scored;
    scored.reserve(onsets.size());
    for (double t : onsets)
        scored.push_back({t, rmsAfter(samples, sampleRate, t)});

    // Stable, so equally loud onsets keep their time order.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.energy > b.energy; });
    // A negative target becomes 0 before the unsigned cast, which would otherwise turn it into a
    // huge count.
    scored.resize(std::min(scored.size(), (size_t)std::max(0, target)));

    std::vector<double> kept;
    kept.reserve(scored.size());
    for (const auto& o : scored)
        kept.push_back(o.time);
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::vector<double> SliceAnalyzer::findBestOnsets(const std::vector<double>& samples, double sampleRate,
                                                  int target, const juce::String& method,
                                                  const ExitCheck& shouldExit)
{
    auto onsets = detectOnsetsInternal(samples, sampleRate, method, shouldExit);
    // Below 1 means no limit here; keepStrongest() itself would return an empty list.
    if (target < 1)
        return onsets;
    return keepStrongest(samples, sampleRate, onsets, target);
}

std::vector<double> SliceAnalyzer::findConsensusOnsets(const std::vector<double>& samples, double sampleRate,
                                                       const SliceAnalyzerOptions& options,
                                                       const ExitCheck& shouldExit,
                                                       const DetectorSettings& settings)
{
    std::vector<OnsetMethod> methods;
    for (const auto& name : OnsetMethod::consensusMethodNames())
        methods.push_back(OnsetMethod::fromName(name));
    OnsetDetectorBank bank(methods, sampleRate, settings);
    const auto perMethod = bank.detect(samples, shouldExit);
    // A scan cut short would leave clusters with too few onsets, so the partial lists are dropped,
    // unlike in findBestOnsets().
    if (shouldExit && shouldExit())
        return {};

    std::vector<double> pool;
    // Which method an onset came from is lost here; clusters count onsets, not methods.
    for (const auto& onsets : perMethod)
        pool.insert(pool.end(), onsets.begin(), onsets.end());
    const auto consensus = clusterConsensus(std::move(pool), options.consensusCluster);

    if (options.targetCount > 0 && options.targetCount < (int)consensus.size())
        return keepStrongest(samples, sampleRate, consensus, options.targetCount);
    return consensus;
}

std::vector<double> SliceAnalyzer::clusterConsensus(std::vector<double> pool, int minimumCluster)
{
    constexpr double clusterGapSeconds = 0.05;
    // Anything below 1 selects the default of 3, which also keeps an empty cluster from ever
    // qualifying.
    const int minCluster = minimumCluster < 1 ? 3 : minimumCluster;
    std::sort(pool.begin(), pool.end());

    std::vector<double> consensus;
    std::vector<double> cluster;
    auto closeCluster = [&]
    {
        if ((int)cluster.size() >= minCluster)
            consensus.push_back(calculateClusterMidpoint(cluster));
        cluster.clear();
    };
    for (double t : pool)
    {
        // The gap is measured from the latest member, not the first, so 1.00, 1.04 and 1.08 form
        // one cluster although they span 0.08 s. This relies on the sort above.
        if (!cluster.empty() && t - cluster.back() > clusterGapSeconds)
            closeCluster();
        cluster.push_back(t);
    }
    // No later onset closes the last cluster, so it is closed here.
    closeCluster();
    return consensus;
}

double SliceAnalyzer::calculatePercentile(const std::vector<double>& sorted, double percentile)
{
    if (sorted.empty())
        return 0.0;
    if (sorted.size() == 1)
        return sorted.front();
    // Interpolates between neighbours and needs ascending input: for 1, 2, 3, 4 at 25 percent the
    // position is 0.75 and the result 1.75.
    const double position = (double)(sorted.size() - 1) * juce::jlimit(0.0, 100.0, percentile) / 100.0;
    const auto lower = (size_t)std::floor(position);
    const auto upper = std::min((size_t)std::ceil(position), sorted.size() - 1);
    const double fraction = position - (double)lower;
    return sorted[lower] + (sorted[upper] - sorted[lower]) * fraction;
}

// Averages a cluster after dropping stragglers, so one late or early detection does not pull the
// slice point away.
double SliceAnalyzer::calculateClusterMidpoint(const std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    auto mean = [](const std::vector<double>& v)
    {
        double sum = 0.0;
        for (double x : v)
            sum += x;
        return sum / (double)v.size();
    };
    // With three values or fewer every one counts.
    if (values.size() <= 3)
        return mean(values);

    auto sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // For 1.00, 1.00, 1.01, 1.01, 1.05 the quartiles are 1.00 and 1.01, the limits 0.985 and
    // 1.025; 1.05 is dropped and the mean is 1.005.
    const double q1 = calculatePercentile(sorted, 25.0);
    const double q3 = calculatePercentile(sorted, 75.0);
    const double spread = 1.5 * (q3 - q1);
    std::vector<double> inliers;
    for (double x : sorted)
        if (x >= q1 - spread && x <= q3 + spread)
            inliers.push_back(x);
    // Falls back to all values, so the mean never divides by zero.
    return mean(inliers.empty() ? sorted : inliers);
}
} // namespace Onsets
