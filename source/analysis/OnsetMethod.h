#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Onsets
{
enum class DetectionKind
{
    energy,
    spectralDifference,
    highFrequencyContent,
    complexDomain,
    phaseDeviation,
    weightedPhaseDeviation,
    kullbackLeibler,
    modifiedKullbackLeibler,
    spectralFlux
};

// Per-method front end of the detector: which novelty function and how the spectrum is conditioned.
struct OnsetMethod
{
    DetectionKind kind = DetectionKind::highFrequencyContent;
    double compressionLambda = 0.0; // 0 = no log compression
    bool whitening = false;
    double whiteningRelaxSeconds = 250.0;
    double whiteningFloor = 1e-4;
    double delayHops = 4.3;

    // Log compression of a magnitude spectrum, m = ln(lambda * m + 1); nothing when lambda is 0.
    void compress(std::vector<double>& magnitude) const noexcept;

    // Case-insensitive; unknown names fall back to uncompressed high-frequency content.
    static OnsetMethod fromName(const juce::String& name);
    // The nine methods the consensus pools, in its order.
    static const juce::StringArray& consensusMethodNames();
};
} // namespace Onsets
