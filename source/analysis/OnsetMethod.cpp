/*
 * Turns a method name into a preset of novelty function, log compression, whitening and delay, and
 * applies the compression to a spectrum. Names go through fromName(), which fills the preset with
 * make(); compress() later reads only the preset's own lambda. consensusMethodNames() lists names
 * that fromName() recognises, so a name changed in one must be changed in the other.
 */
#include "analysis/OnsetMethod.h"

#include <cmath>

namespace Onsets
{
namespace
{
OnsetMethod make(DetectionKind kind, double lambda, bool whitening, double relax, double floor,
                 double delayHops = 4.3)
{
    OnsetMethod m;
    m.kind = kind;
    m.compressionLambda = lambda;
    m.whitening = whitening;
    m.whiteningRelaxSeconds = relax;
    m.whiteningFloor = floor;
    m.delayHops = delayHops;
    return m;
}
} // namespace

OnsetMethod OnsetMethod::fromName(const juce::String& name)
{
    const auto n = name.toLowerCase();
    // The name was lowered above, so every literal compared here has to be lower case.
    if (n == "energy")
        return make(DetectionKind::energy, 0.0, false, 250.0, 1e-4);
    if (n == "specdiff")
        return make(DetectionKind::spectralDifference, 0.0, false, 250.0, 1e-4);
    if (n == "hfc" || n == "default")
        return make(DetectionKind::highFrequencyContent, 1.0, false, 250.0, 1e-4);
    if (n == "complex" || n == "complexdomain")
        return make(DetectionKind::complexDomain, 1.0, true, 250.0, 1e-4, 4.6);
    if (n == "phase")
        return make(DetectionKind::phaseDeviation, 0.0, false, 250.0, 1e-4);
    if (n == "wphase")
        return make(DetectionKind::weightedPhaseDeviation, 0.0, false, 250.0, 1e-4);
    if (n == "kl")
        return make(DetectionKind::kullbackLeibler, 0.02, true, 250.0, 1e-4);
    if (n == "mkl")
        return make(DetectionKind::modifiedKullbackLeibler, 0.02, true, 250.0, 1e-4);
    if (n == "specflux")
        return make(DetectionKind::spectralFlux, 10.0, true, 100.0, 1.0);
    // Not the same as "default": lambda is 0 here, so compress() leaves the spectrum alone, while
    // "hfc" and "default" use 1.
    return make(DetectionKind::highFrequencyContent, 0.0, false, 250.0, 1e-4);
}

void OnsetMethod::compress(std::vector<double>& magnitude) const noexcept
{
    // The added 1 keeps silence at 0 because ln(1) = 0; with lambda 1 a magnitude of 9 becomes
    // ln(10), about 2.3.
    if (compressionLambda > 0.0)
        for (auto& m : magnitude)
            m = std::log(compressionLambda * m + 1.0);
}

const juce::StringArray& OnsetMethod::consensusMethodNames()
{
    static const juce::StringArray names{"energy",   "hfc", "complex", "phase",   "wphase",
                                         "specdiff", "kl",  "mkl",     "specflux"};
    return names;
}
} // namespace Onsets
