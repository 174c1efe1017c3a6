#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace Onsets
{
// How bin magnitudes and phases are read from JUCE's interleaved real-only transform.
enum class SpectrumReadout
{
    // Bin k is (v[2k], v[2k + 1]): the true spectrum.
    interleavedBins,
    // Pairs v[k] with v[512 - k] as if the array were a half-complex transform; mixes unrelated
    // bins, kept only to measure against.
    halfComplexPairs
};

// Slides a 512-sample Hann-windowed frame by 256-sample hops and yields 257 magnitudes and phases.
class PhaseVocoder
{
public:
    static constexpr int frameSize = 512;
    static constexpr int hopSize = 256;
    static constexpr int numBins = frameSize / 2 + 1;

    explicit PhaseVocoder(SpectrumReadout readout = SpectrumReadout::interleavedBins);

    // Pushes one hop of hopSize samples and transforms the frame. Phases are filled only when asked.
    void process(const double* hop, bool wantPhases);
    void reset();

    std::vector<double> magnitude;
    std::vector<double> phase;

private:
    SpectrumReadout readout;
    juce::dsp::FFT fft;
    std::vector<double> window;
    std::vector<double> frame;
    std::vector<float> workspace;
};
} // namespace Onsets
