/*
 * Shapes a rendered block in place: decimation first, then gain, then the mono fold. prepare()
 * must come first, since channels without prepared state are not decimated. The held sample,
 * smoother and phase of each channel carry over from call to call, so blocks and ranges have to be
 * processed in playing order.
 */
#include "processor/OutputStage.h"

#include <cmath>

void OutputStage::prepare(int numChannels)
{
    // Room for two channels at least, so a mono setup can later meet a stereo buffer without
    // allocating.
    decimationState.assign(static_cast<size_t>(juce::jmax(2, numChannels)), DecimationChannel{});
}

void OutputStage::reset() noexcept
{
    std::fill(decimationState.begin(), decimationState.end(), DecimationChannel{});
}

// -20 dB gives 0.1 and 0 dB gives 1; from -99 dB down the result is true silence.
float OutputStage::gainForDecibels(float decibels) noexcept
{
    return decibels <= -99.0f ? 0.0f : std::pow(10.0f, decibels * 0.05f);
}

void OutputStage::process(juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept
{
    if (settings.decimation >= 1 && settings.sampleRate > 0.0)
        decimate(buffer, settings.sampleRate, settings.decimation);
    else
        for (auto& channel : decimationState)
            channel.phase = 0; // switched on again, it holds a fresh sample rather than a stale one

    // Decimation takes write pointers, which drops the cleared mark, so a smoother tail over
    // silent input still gets the gain.
    if (!buffer.hasBeenCleared())
        buffer.applyGain(gainForDecibels(settings.outputVolumeDb));

    // Runs after the gain, so the copies carry it already and are not scaled twice.
    if (!settings.stereo && buffer.getNumChannels() > 1 && buffer.getNumSamples() > 0 &&
        !buffer.hasBeenCleared())
        for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom(ch, 0, buffer, 0, 0, buffer.getNumSamples());
}

void OutputStage::process(juce::AudioBuffer<float>& buffer, int start, int count,
                          const Settings& settings) noexcept
{
    // The start is limited first so that the room left is never negative: in a 512-sample buffer,
    // start 500 and count 100 become 12 samples.
    start = juce::jlimit(0, buffer.getNumSamples(), start);
    count = juce::jlimit(0, buffer.getNumSamples() - start, count);
    if (count <= 0)
        return;
    // A view of the range: it refers to the samples and allocates nothing for a stereo bus.
    juce::AudioBuffer<float> range(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, count);
    process(range, settings);
}

void OutputStage::decimate(juce::AudioBuffer<float>& buffer, double sampleRate, int decimation) noexcept
{
    // A decimation of 1 holds each sample taken for two samples, 3 for four.
    const int factor = decimation + 1;
    // The sample rate cancels out, leaving exp(-2 pi / factor): about 0.043 for factor 2 and 0.208
    // for factor 4, so longer holds are smoothed more.
    const auto coefficient = static_cast<float>(
        std::exp((sampleRate / factor) * (-2.0 * juce::MathConstants<double>::pi) / sampleRate));
    // Channels beyond the prepared count (never seen with a mono or stereo bus) pass unchanged.
    const int channels = juce::jmin(buffer.getNumChannels(), static_cast<int>(decimationState.size()));

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = buffer.getWritePointer(ch);
        auto& state = decimationState[static_cast<size_t>(ch)];
        float y = state.smoothed;
        float held = state.held;
        int phase = state.phase < factor ? state.phase : 0; // the factor may have shrunk
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // With factor 3 a new value is taken at samples 0, 3 and 6 when the phase starts at 0.
            if (phase == 0)
                held = x[i];
            if (++phase == factor)
                phase = 0;
            // The two weights add up to 1, so a steady input keeps its level.
            y = y * coefficient + held * (1.0f - coefficient);
            x[i] = y;
        }
        // Written back so that the next block continues in the middle of a hold.
        state = {y, held, phase};
    }
}
