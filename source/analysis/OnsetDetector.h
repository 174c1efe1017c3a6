#pragma once

#include "analysis/AdaptiveWhitening.h"
#include "analysis/DetectionFunction.h"
#include "analysis/Fvec.h"
#include "analysis/OnsetMethod.h"
#include "analysis/PeakPicker.h"
#include "analysis/PhaseVocoder.h"

#include <functional>
#include <optional>
#include <vector>

namespace Onsets
{
// Knobs of the detector that are fixed in the product; the measurement tool varies them.
struct DetectorSettings
{
    SpectrumReadout readout = SpectrumReadout::interleavedBins;
    double peakThreshold = PeakPicker::defaultThreshold;
    double minimumIntervalSeconds = 0.01;
    double silenceDb = -70.0;
};

// Streams a mono signal hop by hop and decides where onsets are.
class OnsetDetector
{
public:
    OnsetDetector(const OnsetMethod& method, double sampleRate, const DetectorSettings& settings = {});

    // Whole-signal analysis. Non-finite samples count as 0. shouldExit is polled every few thousand
    // samples; when it returns true the onsets found so far are returned.
    std::vector<double> detect(const std::vector<double>& samples,
                               const std::function<bool()>& shouldExit = {});

    // One hop of PhaseVocoder::hopSize samples; returns the onset time in seconds if one is reported.
    std::optional<double> processHop(const double* hop);

private:
    OnsetMethod method;
    DetectorSettings settings;
    double sampleRate;
    PhaseVocoder vocoder;
    std::optional<AdaptiveWhitening> whitening;
    DetectionFunction function;
    PeakPicker picker;
    Fvec recentLevels{4}; // dB of the last hops, newest last
    int64_t totalFrames = 0;
    int64_t lastOnset = 0;
    int64_t delay;
    int64_t minimumInterval;
};
} // namespace Onsets
