/*
 * Turns successive 256-sample hops into magnitudes and, on request, phases of a windowed
 * 512-sample frame. Each process() call depends on the half frame left by the one before, so hops
 * must arrive in signal order, with reset() between unrelated signals.
 */
#include "analysis/PhaseVocoder.h"

#include <algorithm>
#include <cmath>

namespace Onsets
{
// The FFT takes its size as a power of two: order 9 is 512 points, so it has to change together
// with frameSize.
PhaseVocoder::PhaseVocoder(SpectrumReadout readoutToUse)
    : magnitude((size_t)numBins, 0.0), phase((size_t)numBins, 0.0), readout(readoutToUse), fft(9),
      window((size_t)frameSize), frame((size_t)frameSize, 0.0), workspace((size_t)frameSize * 2, 0.0f)
{
    // Dividing by frameSize, not frameSize - 1, makes the window periodic: values 256 apart add up
    // to 1.
    for (int i = 0; i < frameSize; ++i)
        window[(size_t)i] = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / frameSize);
}

void PhaseVocoder::reset()
{
    std::fill(frame.begin(), frame.end(), 0.0);
    std::fill(magnitude.begin(), magnitude.end(), 0.0);
    std::fill(phase.begin(), phase.end(), 0.0);
}

void PhaseVocoder::process(const double* hop, bool wantPhases)
{
    // The newer half becomes the older one; after a reset the first frame is therefore half zeros.
    std::move(frame.begin() + hopSize, frame.end(), frame.begin());
    std::copy(hop, hop + hopSize, frame.begin() + hopSize);

    for (size_t i = 0; i < (size_t)frameSize; ++i)
        workspace[i] = (float)(frame[i] * window[i]);
    // The transform works in place and needs twice the frame size, so the previous spectrum is
    // wiped from the upper half.
    std::fill(workspace.begin() + frameSize, workspace.end(), 0.0f);

    const bool halfComplex = readout == SpectrumReadout::halfComplexPairs;
    // The half-complex pairing reads entries up to index 511, i.e. bins past Nyquist.
    fft.performRealOnlyForwardTransform(workspace.data(), !halfComplex);
    const float* v = workspace.data();

    if (!halfComplex)
    {
        for (size_t k = 0; k < (size_t)numBins; ++k)
        {
            const double re = v[2 * k];
            const double im = v[2 * k + 1];
            magnitude[k] = std::sqrt(re * re + im * im);
            if (wantPhases)
                phase[k] = std::atan2(im, re);
        }
        return;
    }

    // Entries 0 and 256 have no partner in this pairing and count as purely real.
    magnitude[0] = std::abs((double)v[0]);
    magnitude[(size_t)frameSize / 2] = std::abs((double)v[frameSize / 2]);
    if (wantPhases)
    {
        // Gives 0 for a positive value and pi for a negative one.
        phase[0] = std::atan2(0.0, (double)v[0]);
        phase[(size_t)frameSize / 2] = std::atan2(0.0, (double)v[frameSize / 2]);
    }
    for (size_t k = 1; k < (size_t)frameSize / 2; ++k)
    {
        const double re = v[k];
        const double im = v[(size_t)frameSize - k];
        magnitude[k] = std::sqrt(re * re + im * im);
        if (wantPhases)
            phase[k] = std::atan2(im, re);
    }
}
} // namespace Onsets
