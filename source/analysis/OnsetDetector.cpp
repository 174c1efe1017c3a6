/*
 * Turns a stream of spectral frames into onset times for one method. Each call conditions the
 * magnitudes, reduces them to a novelty value, feeds that to the peak picker and tests a found
 * peak against silence, the minimum interval and the method's delay. The clock totalFrames counts
 * samples and advances by one hop per call, so no frame may be skipped or repeated.
 */
#include "analysis/OnsetDetector.h"

#include <algorithm>
#include <cmath>

namespace Onsets
{
OnsetDetector::OnsetDetector(const OnsetMethod& methodToUse, double rate, const DetectorSettings& s)
    : method(methodToUse), settings(s), sampleRate(rate), conditioned((size_t)PhaseVocoder::numBins, 0.0),
      function(methodToUse.kind, PhaseVocoder::numBins), picker(s.peakThreshold)
{
    if (method.whitening)
        whitening.emplace(PhaseVocoder::numBins, method.whiteningRelaxSeconds, method.whiteningFloor,
                          PhaseVocoder::hopSize, sampleRate);
    delay = (int64_t)(method.delayHops * PhaseVocoder::hopSize);
    minimumInterval = (int64_t)std::llround(settings.minimumIntervalSeconds * sampleRate);
    // Hops before the start count as silent; the zeros the buffer begins with would read as 0 dB,
    // which is loud.
    std::fill(recentLevels.data.begin(), recentLevels.data.end(), -90.0);
}

const std::vector<double>& OnsetDetector::condition(const std::vector<double>& magnitude)
{
    // With nothing to change, the caller's vector is returned directly, which saves the copy.
    if (!whitening && !(method.compressionLambda > 0.0))
        return magnitude;

    conditioned = magnitude;
    if (whitening)
        whitening->process(conditioned);
    method.compress(conditioned);
    return conditioned;
}

std::optional<double> OnsetDetector::processFrame(const std::vector<double>& magnitude,
                                                  const std::vector<double>& phase, double hopLevelDb)
{
    constexpr int hopSize = PhaseVocoder::hopSize;
    const double novelty = function.compute(condition(magnitude), phase);
    const double peakPosition = picker.process(novelty);

    // A peak shows up a few hops after the audio that caused it, so the gate looks at those hops
    // too: a short hit followed by digital silence is still an onset.
    recentLevels.push(hopLevelDb);
    const bool currentHopSilent = hopLevelDb < settings.silenceDb;
    const bool peakSpanSilent =
        *std::max_element(recentLevels.data.begin(), recentLevels.data.end()) < settings.silenceDb;

    std::optional<double> onset;
    if (peakPosition > 0.0)
    {
        if (!peakSpanSilent)
        {
            // The peak position is in hops and may be fractional: 2.5 places the candidate two and
            // a half hops after totalFrames.
            const int64_t candidate = totalFrames + (int64_t)std::llround(hopSize * peakPosition);
            // While lastOnset is 0, a candidate earlier than delay is accepted too. The maximum
            // below raises it to delay, so the reported time is 0 and not negative.
            if (candidate > lastOnset + minimumInterval && (lastOnset == 0 || candidate >= delay))
            {
                lastOnset = std::max(delay, candidate);
                onset = (double)(lastOnset - delay) / sampleRate;
            }
        }
    }
    else if (totalFrames <= delay && !currentHopSilent)
    {
        // A signal that already sounds in its first hop gets an onset at 0 without a peak. Adding
        // delay below keeps lastOnset on the same delayed scale as the peak candidates.
        if (totalFrames == 0 || lastOnset + minimumInterval < totalFrames)
        {
            onset = (double)totalFrames / sampleRate;
            lastOnset = totalFrames + delay;
        }
    }

    totalFrames += hopSize;
    return onset;
}
} // namespace Onsets
