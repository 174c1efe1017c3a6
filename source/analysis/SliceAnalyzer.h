#pragma once

#include "analysis/OnsetDetector.h"
#include "analysis/SliceAnalyzerOptions.h"

#include <functional>
#include <vector>

namespace Onsets
{
// Onset times of drum hits in a mono signal, and the selectors auto-slicing uses on top of them.
class SliceAnalyzer
{
public:
    struct OnsetWithEnergy
    {
        double time = 0.0;
        double energy = 0.0;
    };

    using ExitCheck = std::function<bool()>;

    // Onset times in seconds, ascending. Empty for 256 samples or fewer, silence or a bad rate.
    static std::vector<double> detectOnsetsInternal(const std::vector<double>& samples, double sampleRate,
                                                    const juce::String& method,
                                                    const ExitCheck& shouldExit = {},
                                                    const DetectorSettings& settings = {});

    // The target strongest onsets (RMS over 50 ms), in time order; every onset when target < 1.
    static std::vector<double> findBestOnsets(const std::vector<double>& samples, double sampleRate,
                                              int target, const juce::String& method,
                                              const ExitCheck& shouldExit = {});

    // Times on which at least options.consensusCluster detections of the nine methods agree.
    static std::vector<double> findConsensusOnsets(const std::vector<double>& samples, double sampleRate,
                                                   const SliceAnalyzerOptions& options,
                                                   const ExitCheck& shouldExit = {},
                                                   const DetectorSettings& settings = {});

    // Sorts pooled onset times of several methods into clusters (a gap over 50 ms starts a new one);
    // every cluster with at least minimumCluster members (3 when below 1) gives its midpoint.
    static std::vector<double> clusterConsensus(std::vector<double> pool, int minimumCluster);

    // Linear interpolation on an ascending vector; percentile in 0..100.
    static double calculatePercentile(const std::vector<double>& sorted, double percentile);
    // Mean after dropping values outside 1.5 interquartile ranges of the quartiles.
    static double calculateClusterMidpoint(const std::vector<double>& values);

    // Keeps the target onsets with the highest RMS over the 50 ms after each, in time order.
    static std::vector<double> keepStrongest(const std::vector<double>& samples, double sampleRate,
                                             const std::vector<double>& onsets, int target);
};
} // namespace Onsets
