/*
 * Reduces each spectral frame to one novelty number with the formula chosen at construction. The
 * energy and high-frequency kinds look at the current frame alone; the others compare it with
 * per-bin history and then overwrite that history, so frames must be passed once each and in
 * order. The history starts at zero, so the first frame is measured against silence.
 */
#include "analysis/DetectionFunction.h"

#include <cmath>

namespace Onsets
{
DetectionFunction::DetectionFunction(DetectionKind kindToUse, int numBins)
    : kind(kindToUse), oldMagnitude((size_t)numBins, 0.0), oldPhase((size_t)numBins, 0.0),
      olderPhase((size_t)numBins, 0.0)
{
}

bool DetectionFunction::needsPhases() const noexcept
{
    // These are the kinds whose formulas read phi; for the others a caller can leave the phases
    // uncomputed.
    return kind == DetectionKind::complexDomain || kind == DetectionKind::phaseDeviation ||
           kind == DetectionKind::weightedPhaseDeviation;
}

double DetectionFunction::compute(const std::vector<double>& m, const std::vector<double>& phi) noexcept
{
    // m must hold at least n values, and so must phi for the kinds that use phases.
    const size_t n = oldMagnitude.size();
    double sum = 0.0;

    switch (kind)
    {
        case DetectionKind::energy:
            for (size_t k = 0; k < n; ++k)
                sum += m[k] * m[k];
            break;

        case DetectionKind::spectralDifference:
            for (size_t k = 0; k < n; ++k)
            {
                // Rise in power: a bin going from 3 to 5 adds sqrt(25 - 9) = 4, while a falling
                // bin adds nothing.
                const double d = m[k] * m[k] - oldMagnitude[k] * oldMagnitude[k];
                if (m[k] > magnitudeThreshold && d > 0.0)
                    sum += std::sqrt(d);
                oldMagnitude[k] = m[k];
            }
            break;

        case DetectionKind::highFrequencyContent:
            // The weight grows with the bin index, from 1 for the lowest bin, so bright attacks
            // stand out.
            for (size_t k = 0; k < n; ++k)
                sum += (double)(k + 1) * m[k];
            break;

        case DetectionKind::complexDomain:
            for (size_t k = 0; k < n; ++k)
            {
                // Predicts the phase by repeating the last step: 0.6 then 1.0 gives 1.4. d is the
                // squared distance between the predicted and the actual complex value, so a steady
                // tone adds almost nothing.
                const double target = 2.0 * oldPhase[k] - olderPhase[k];
                const double d = oldMagnitude[k] * oldMagnitude[k] + m[k] * m[k] -
                                 2.0 * oldMagnitude[k] * m[k] * std::cos(target - phi[k]);
                // Rounding can leave d slightly below zero, where the square root would be NaN.
                if (d > 0.0)
                    sum += std::sqrt(d);
                // Must come before oldPhase is overwritten, or both histories would hold the
                // current phase.
                olderPhase[k] = oldPhase[k];
                oldPhase[k] = phi[k];
                oldMagnitude[k] = m[k];
            }
            break;

        case DetectionKind::phaseDeviation:
        case DetectionKind::weightedPhaseDeviation:
        {
            const bool weighted = kind == DetectionKind::weightedPhaseDeviation;
            for (size_t k = 0; k < n; ++k)
            {
                if (m[k] > magnitudeThreshold)
                    sum += std::abs(phi[k] - oldPhase[k]) * (weighted ? m[k] : 1.0);
                oldPhase[k] = phi[k];
            }
            break;
        }

        case DetectionKind::kullbackLeibler:
        case DetectionKind::modifiedKullbackLeibler:
        {
            const bool weighted = kind == DetectionKind::kullbackLeibler;
            for (size_t k = 0; k < n; ++k)
            {
                // The added 0.1 keeps the ratio finite after a silent frame. A bin going from 0.8
                // to 0.9 gives log(1 + 0.9 / 0.9), about 0.69.
                const double term = std::log(1.0 + m[k] / (oldMagnitude[k] + 0.1));
                sum += weighted ? m[k] * term : term;
                oldMagnitude[k] = m[k];
            }
            if (std::isnan(sum))
                sum = 0.0;
            break;
        }

        case DetectionKind::spectralFlux:
            for (size_t k = 0; k < n; ++k)
            {
                if (m[k] > oldMagnitude[k])
                    sum += m[k] - oldMagnitude[k];
                oldMagnitude[k] = m[k];
            }
            break;
    }
    return sum;
}
} // namespace Onsets
