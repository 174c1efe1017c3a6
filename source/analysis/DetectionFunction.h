#pragma once

#include "analysis/OnsetMethod.h"

#include <vector>

namespace Onsets
{
// One novelty value per spectral frame; keeps the per-bin history of the previous frames.
class DetectionFunction
{
public:
    // Bins with a magnitude at or below this are ignored by the phase and difference functions.
    static constexpr double magnitudeThreshold = 0.1;

    DetectionFunction(DetectionKind kind, int numBins);

    bool needsPhases() const noexcept;
    double compute(const std::vector<double>& magnitude, const std::vector<double>& phase) noexcept;

private:
    DetectionKind kind;
    std::vector<double> oldMagnitude;
    std::vector<double> oldPhase;
    std::vector<double> olderPhase;
};
} // namespace Onsets
