#include "analysis/OnsetDetector.h"

#include <algorithm>
#include <cmath>

namespace Onsets
{
namespace
{
double levelDb(const double* hop, int length) noexcept
{
    double energy = 0.0;
    for (int i = 0; i < length; ++i)
        energy += hop[i] * hop[i];
    return energy > 0.0 ? 10.0 * std::log10(energy / length) : -90.0;
}
} // namespace

OnsetDetector::OnsetDetector(const OnsetMethod& methodToUse, double rate, const DetectorSettings& s)
    : method(methodToUse), settings(s), sampleRate(rate), vocoder(s.readout),
      function(methodToUse.kind, PhaseVocoder::numBins), picker(s.peakThreshold)
{
    if (method.whitening)
        whitening.emplace(PhaseVocoder::numBins, method.whiteningRelaxSeconds, method.whiteningFloor,
                          PhaseVocoder::hopSize, sampleRate);
    delay = (int64_t)(method.delayHops * PhaseVocoder::hopSize);
    minimumInterval = (int64_t)std::llround(settings.minimumIntervalSeconds * sampleRate);
    std::fill(recentLevels.data.begin(), recentLevels.data.end(), -90.0);
}

std::optional<double> OnsetDetector::processHop(const double* hop)
{
    constexpr int hopSize = PhaseVocoder::hopSize;
    vocoder.process(hop, function.needsPhases());
    auto& magnitude = vocoder.magnitude;
    if (whitening)
        whitening->process(magnitude);
    method.compress(magnitude);

    const double novelty = function.compute(magnitude, vocoder.phase);
    const double peakPosition = picker.process(novelty);

    // A peak shows up a few hops after the audio that caused it, so the gate looks at those hops
    // too: a short hit followed by digital silence is still an onset.
    const double level = levelDb(hop, hopSize);
    recentLevels.push(level);
    const bool currentHopSilent = level < settings.silenceDb;
    const bool peakSpanSilent =
        *std::max_element(recentLevels.data.begin(), recentLevels.data.end()) < settings.silenceDb;

    std::optional<double> onset;
    if (peakPosition > 0.0)
    {
        if (!peakSpanSilent)
        {
            const int64_t candidate = totalFrames + (int64_t)std::llround(hopSize * peakPosition);
            if (candidate > lastOnset + minimumInterval && (lastOnset == 0 || candidate >= delay))
            {
                lastOnset = std::max(delay, candidate);
                onset = (double)(lastOnset - delay) / sampleRate;
            }
        }
    }
    else if (totalFrames <= delay && !currentHopSilent)
    {
        if (totalFrames == 0 || lastOnset + minimumInterval < totalFrames)
        {
            onset = (double)totalFrames / sampleRate;
            lastOnset = totalFrames + delay;
        }
    }

    totalFrames += hopSize;
    return onset;
}

std::vector<double> OnsetDetector::detect(const std::vector<double>& samples,
                                          const std::function<bool()>& shouldExit)
{
    constexpr int hopSize = PhaseVocoder::hopSize;
    constexpr int hopsBetweenExitChecks = 32;
    std::vector<double> onsets;
    if (samples.size() <= (size_t)hopSize || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return onsets;

    double hop[hopSize];
    int hopsDone = 0;
    for (size_t start = 0; start + hopSize < samples.size(); start += hopSize)
    {
        if (shouldExit && ++hopsDone % hopsBetweenExitChecks == 0 && shouldExit())
            break;
        for (int i = 0; i < hopSize; ++i)
        {
            const double x = samples[start + (size_t)i];
            hop[i] = std::isfinite(x) ? x : 0.0;
        }
        if (auto t = processHop(hop))
            onsets.push_back(*t);
    }
    return onsets;
}
} // namespace Onsets
