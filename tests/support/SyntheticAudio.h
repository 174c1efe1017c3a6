#pragma once

// Deterministic test signals: silence, clicks, tones, and drum-like hits placed at known times.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace SyntheticAudio
{
enum class HitKind
{
    kick,  // pitch-swept sine, long decay
    snare, // noise plus a 190 Hz body
    hat    // bright noise, short decay
};

struct Hit
{
    double timeSeconds = 0.0;
    HitKind kind = HitKind::kick;
    float gain = 0.8f;
};

inline juce::AudioBuffer<float> silence(int numSamples, int numChannels = 1)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    buffer.clear();
    return buffer;
}

inline juce::AudioBuffer<float> sine(double frequency, double sampleRate, int numSamples, int numChannels = 1,
                                     float gain = 0.5f)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(
                ch, i,
                gain * (float)std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
    return buffer;
}

// Adds white noise, e.g. the noise floor every recorded tone has.
inline void addNoise(juce::AudioBuffer<float>& buffer, float gain, juce::int64 seed = 7)
{
    juce::Random random(seed);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.addSample(ch, i, gain * (random.nextFloat() * 2.0f - 1.0f));
}

// A one-sample impulse on every channel.
inline void addClick(juce::AudioBuffer<float>& buffer, int sample, float gain = 1.0f)
{
    if (sample >= 0 && sample < buffer.getNumSamples())
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.addSample(ch, sample, gain);
}

// Adds a drum-like hit whose attack starts exactly at startSample, on every channel.
inline void addHit(juce::AudioBuffer<float>& buffer, int startSample, double sampleRate, HitKind kind,
                   float gain, juce::uint32 seed = 1)
{
    juce::Random random((juce::int64)seed);
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    const double decaySeconds = kind == HitKind::kick ? 0.12 : kind == HitKind::snare ? 0.07 : 0.02;
    const int length = (int)(sampleRate * decaySeconds * 6.0);
    double phase = 0.0, previousNoise = 0.0;

    for (int i = 0; i < length && startSample + i < buffer.getNumSamples(); ++i)
    {
        if (startSample + i < 0)
            continue;
        const double t = i / sampleRate;
        const double envelope = std::exp(-t / decaySeconds) * std::min(1.0, i / (0.0005 * sampleRate));
        const double noise = random.nextDouble() * 2.0 - 1.0;
        double value = 0.0;
        switch (kind)
        {
            case HitKind::kick:
                phase += twoPi * (50.0 + 110.0 * std::exp(-t / 0.03)) / sampleRate;
                value = std::sin(phase) + 0.05 * noise;
                break;
            case HitKind::snare:
                phase += twoPi * 190.0 / sampleRate;
                value = 0.5 * std::sin(phase) + 0.7 * noise;
                break;
            case HitKind::hat:
                value = noise - previousNoise; // first difference: energy at the top of the spectrum
                break;
        }
        previousNoise = noise;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.addSample(ch, startSample + i, gain * (float)(envelope * value));
    }
}

// An open hat: bright noise ringing on with a time constant of decaySeconds, on every channel. For
// 5 ms from flickerSeconds after its start it rings flickerGain times louder, as a hat's wash may
// where nothing is struck.
inline void addOpenHat(juce::AudioBuffer<float>& buffer, int startSample, double sampleRate, float gain,
                       double decaySeconds, double flickerSeconds = -1.0, double flickerGain = 1.0,
                       juce::uint32 seed = 11)
{
    juce::Random random((juce::int64)seed);
    double previousNoise = 0.0;
    for (int i = std::max(0, startSample); i < buffer.getNumSamples(); ++i)
    {
        const double t = (i - startSample) / sampleRate;
        const double noise = random.nextDouble() * 2.0 - 1.0;
        const double flicker = t >= flickerSeconds && t < flickerSeconds + 0.005 ? flickerGain : 1.0;
        const auto value = (float)(gain * flicker * std::exp(-t / decaySeconds) * (noise - previousNoise));
        previousNoise = noise;
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.addSample(ch, i, value);
    }
}

inline juce::AudioBuffer<float> drumBreak(const std::vector<Hit>& hits, double sampleRate,
                                          double lengthSeconds, int numChannels = 1)
{
    auto buffer = silence((int)std::lround(lengthSeconds * sampleRate), numChannels);
    juce::uint32 seed = 1;
    for (const auto& hit : hits)
        addHit(buffer, (int)std::lround(hit.timeSeconds * sampleRate), sampleRate, hit.kind, hit.gain,
               seed++);
    return buffer;
}

// A bar-based pattern at a tempo: kick on 1 and the "and" of 3, snare on 2 and 4, hats on the
// other eighths; every hit lands on a sixteenth of the grid.
inline std::vector<Hit> basicBeat(double bpm, int bars)
{
    const double sixteenth = 60.0 / bpm / 4.0;
    std::vector<Hit> hits;
    for (int bar = 0; bar < bars; ++bar)
        for (int step = 0; step < 16; step += 2)
        {
            const double t = (bar * 16 + step) * sixteenth;
            HitKind kind = HitKind::hat;
            float gain = 0.35f;
            if (step == 0 || step == 10)
                kind = HitKind::kick, gain = 0.9f;
            else if (step == 4 || step == 12)
                kind = HitKind::snare, gain = 0.75f;
            hits.push_back({t, kind, gain});
        }
    return hits;
}

// A stereo break with a hit on every sixteenth, each at a level of its own (the right channel's
// levels in another order), over a quiet rising tone: another slice, direction, fade or channel mix
// changes the envelope of what plays.
inline juce::AudioBuffer<float> distinctHitBreak(double bpm, int bars, double sampleRate)
{
    const double sixteenth = 60.0 / bpm / 4.0;
    const int steps = bars * 16;
    const int length = (int)std::lround(steps * sixteenth * sampleRate);
    auto left = silence(length), right = silence(length);
    for (int step = 0; step < steps; ++step)
    {
        const int start = (int)std::lround(step * sixteenth * sampleRate);
        const int inBar = step % 16;
        const HitKind kind = inBar == 0 || inBar == 10   ? HitKind::kick
                             : inBar == 4 || inBar == 12 ? HitKind::snare
                                                         : HitKind::hat;
        // 5 and 11 are prime to any power of two, so both channels' levels are permutations.
        const auto level = [steps](int rank) { return 0.25f + 0.6f * (float)(rank % steps) / (float)steps; };
        const auto seed = (juce::uint32)(step + 1);
        addHit(left, start, sampleRate, kind, level(step * 5), seed);
        addHit(right, start, sampleRate, kind, level(step * 11 + 3), seed);
    }

    juce::AudioBuffer<float> stereo(2, length);
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    const double seconds = length / sampleRate;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const auto tone = (float)(0.05 * std::sin(twoPi * (150.0 * t + 225.0 * t * t / seconds)));
        stereo.setSample(0, i, left.getSample(0, i) + tone);
        stereo.setSample(1, i, right.getSample(0, i) + tone);
    }
    return stereo;
}

inline std::vector<double> hitTimes(const std::vector<Hit>& hits)
{
    std::vector<double> times;
    for (const auto& h : hits)
        times.push_back(h.timeSeconds);
    return times;
}

inline std::vector<double> channelAsDoubles(const juce::AudioBuffer<float>& buffer, int channel = 0)
{
    const float* data = buffer.getReadPointer(channel);
    return std::vector<double>(data, data + buffer.getNumSamples());
}
} // namespace SyntheticAudio
