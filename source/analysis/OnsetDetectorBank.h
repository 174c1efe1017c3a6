#pragma once

#include "analysis/OnsetDetector.h"
#include "analysis/OnsetMethod.h"
#include "analysis/PhaseVocoder.h"

#include <functional>
#include <vector>

namespace Onsets
{
// Runs several onset methods over one signal. Every frame is transformed once and its spectrum fed
// to each method, so adding a method costs its novelty function, not another transform.
class OnsetDetectorBank
{
public:
    OnsetDetectorBank(const std::vector<OnsetMethod>& methods, double sampleRate,
                      const DetectorSettings& settings = {});

    // One ascending list of onset times in seconds per method, in the order given; empty lists for
    // PhaseVocoder::hopSize samples or fewer or a bad rate. Non-finite samples count as 0.
    // shouldExit is polled every few thousand samples; when it returns true the onsets found so far
    // are returned.
    std::vector<std::vector<double>> detect(const std::vector<double>& samples,
                                            const std::function<bool()>& shouldExit = {});

private:
    double sampleRate;
    PhaseVocoder vocoder;
    std::vector<OnsetDetector> detectors;
    bool wantPhases = false;
};
} // namespace Onsets
