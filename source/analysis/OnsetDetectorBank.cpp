/*
 * Sends one signal through a single shared transform and gives each frame to every detector,
 * collecting one list of onset times per method in the order given at construction. The detectors
 * keep their history and clock after detect returns, so a second call continues in time instead of
 * starting at 0.
 */
#include "analysis/OnsetDetectorBank.h"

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
    // Mean power in dB: a constant 0.1 gives -20. An all-zero hop gets -90, as its logarithm would
    // be minus infinity.
    return energy > 0.0 ? 10.0 * std::log10(energy / length) : -90.0;
}
} // namespace

OnsetDetectorBank::OnsetDetectorBank(const std::vector<OnsetMethod>& methods, double rate,
                                     const DetectorSettings& settings)
    : sampleRate(rate), vocoder(settings.readout)
{
    detectors.reserve(methods.size());
    for (const auto& method : methods)
    {
        detectors.emplace_back(method, sampleRate, settings);
        // One method that needs phases turns them on for the shared transform.
        wantPhases = wantPhases || detectors.back().needsPhases();
    }
}

std::vector<std::vector<double>> OnsetDetectorBank::detect(const std::vector<double>& samples,
                                                           const std::function<bool()>& shouldExit)
{
    constexpr int hopSize = PhaseVocoder::hopSize;
    constexpr int hopsBetweenExitChecks = 32;
    std::vector<std::vector<double>> onsets(detectors.size());
    if (samples.size() <= (size_t)hopSize || !(sampleRate > 0.0) || !std::isfinite(sampleRate))
        return onsets;

    double hop[hopSize];
    int hopsDone = 0;
    // The comparison is strict, so a hop is analysed only when at least one sample follows it:
    // exactly three hops of audio give two frames.
    for (size_t start = 0; start + hopSize < samples.size(); start += hopSize)
    {
        // A stop returns the onsets found so far, so the caller has to ask shouldExit itself to
        // tell a partial result from a full one.
        if (shouldExit && ++hopsDone % hopsBetweenExitChecks == 0 && shouldExit())
            break;
        for (int i = 0; i < hopSize; ++i)
        {
            const double x = samples[start + (size_t)i];
            hop[i] = std::isfinite(x) ? x : 0.0;
        }
        vocoder.process(hop, wantPhases);
        const double level = levelDb(hop, hopSize);
        for (size_t d = 0; d < detectors.size(); ++d)
            if (auto t = detectors[d].processFrame(vocoder.magnitude, vocoder.phase, level))
                onsets[d].push_back(*t);
    }
    return onsets;
}
} // namespace Onsets
