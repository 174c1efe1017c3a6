/*
 * Scales each spectral bin by its own recent maximum, which lives on in peaks between calls, so
 * frames must arrive in time order.
 */
#include "analysis/AdaptiveWhitening.h"

#include <algorithm>
#include <cmath>

namespace Onsets
{
AdaptiveWhitening::AdaptiveWhitening(int numBins, double relaxSeconds, double floorValue, int hopSize,
                                     double sampleRate)
    : peaks((size_t)std::max(0, numBins), floorValue), floor(floorValue)
{
    // Per-hop factor that shrinks an unrefreshed peak to a thousandth, or -60 dB, after
    // relaxSeconds.
    decay = std::pow(0.001, ((double)hopSize / sampleRate) / relaxSeconds);
}

void AdaptiveWhitening::process(std::vector<double>& magnitude) noexcept
{
    const size_t n = std::min(magnitude.size(), peaks.size());
    for (size_t k = 0; k < n; ++k)
    {
        peaks[k] = std::max({magnitude[k], decay * peaks[k], floor});
        magnitude[k] /= peaks[k];
    }
}
} // namespace Onsets
