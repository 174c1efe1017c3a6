#pragma once

#include "analysis/AdaptiveWhitening.h"
#include "analysis/DetectionFunction.h"
#include "analysis/Fvec.h"
#include "analysis/OnsetMethod.h"
#include "analysis/PeakPicker.h"
#include "analysis/PhaseVocoder.h"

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

// One method's path from a spectral frame to onsets: conditioning, novelty, peak picking and the
// onset decision. The frames come from outside, so several methods can share one transform.
class OnsetDetector
{
public:
    OnsetDetector(const OnsetMethod& method, double sampleRate, const DetectorSettings& settings = {});

    bool needsPhases() const noexcept { return function.needsPhases(); }

    // One frame per hop, in order: the frame's raw magnitudes (left untouched) and phases, and the
    // level of the hop that completed it. Returns the onset time in seconds if one is reported.
    std::optional<double> processFrame(const std::vector<double>& magnitude, const std::vector<double>& phase,
                                       double hopLevelDb);

private:
    const std::vector<double>& condition(const std::vector<double>& magnitude);

    OnsetMethod method;
    DetectorSettings settings;
    double sampleRate;
    std::optional<AdaptiveWhitening> whitening;
    std::vector<double> conditioned;
    DetectionFunction function;
    PeakPicker picker;
    Fvec recentLevels{4}; // dB of the last hops, newest last
    int64_t totalFrames = 0;
    int64_t lastOnset = 0;
    int64_t delay;
    int64_t minimumInterval;
};
} // namespace Onsets
