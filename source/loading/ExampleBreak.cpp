/*
 * Renders a drum loop from arithmetic alone, with no file read. The pattern is a list of hits
 * sorted by step; synthesise() turns each step into a sample position, runs the hit's voice sample
 * by sample with its own noise source and phase, and adds it to both channels, so overlapping
 * sounds mix. Scaling comes last, once the mixed peak is known. Noise seeds follow the hit order,
 * so reordering the pattern changes the sound.
 */
#include "loading/ExampleBreak.h"

#include <cmath>

namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

// A small deterministic noise source, so every run makes the same break.
class Noise
{
public:
    // An xorshift state of zero would stay zero for ever, so a zero seed becomes 1.
    explicit Noise(juce::uint32 seed) : state(seed != 0 ? seed : 1u) {}

    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing by 2^31 and subtracting 1 maps the 32-bit state to about -1 to 1: 0x40000000
        // becomes -0.5.
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }

private:
    juce::uint32 state;
};

struct VoiceShape
{
    double seconds;    // length of the sound
    float gain;        // peak level before the mix
    float left, right; // channel gains
};

VoiceShape shapeOf(ExampleBreak::Voice voice)
{
    switch (voice)
    {
        case ExampleBreak::Voice::kick:
            return {0.35, 0.95f, 1.0f, 1.0f};
        case ExampleBreak::Voice::snare:
            return {0.25, 0.8f, 0.95f, 1.0f};
        case ExampleBreak::Voice::ghostSnare:
            return {0.12, 0.25f, 0.95f, 1.0f};
        case ExampleBreak::Voice::closedHat:
            return {0.06, 0.3f, 0.7f, 1.0f};
        case ExampleBreak::Voice::openHat:
            return {0.3, 0.28f, 0.7f, 1.0f};
    }
    // A value outside the enum gets zero gain and so adds only silence.
    return {0.1, 0.0f, 1.0f, 1.0f};
}

// One sample of a voice, t seconds after its hit.
float voiceSample(ExampleBreak::Voice voice, double t, double& phase, float noise, float& previousNoise)
{
    const auto decay = [t](double seconds) { return std::exp(-t / seconds); };
    const float bright = noise - previousNoise; // first difference: the top of the spectrum
    previousNoise = noise;
    switch (voice)
    {
        case ExampleBreak::Voice::kick:
        {
            // The pitch falls from 168 Hz towards 48 Hz, so the phase is summed sample by sample;
            // the sine of frequency times t would bend wrongly while the frequency moves.
            phase += twoPi * (48.0 + 120.0 * decay(0.035)) / ExampleBreak::sampleRate;
            const double click = t < 0.002 ? 0.4 * noise : 0.0;
            return static_cast<float>((std::sin(phase) + click) * decay(0.12));
        }
        case ExampleBreak::Voice::snare:
        case ExampleBreak::Voice::ghostSnare:
        {
            phase += twoPi * 185.0 / ExampleBreak::sampleRate;
            // The second partial reads the same phase 1.78 times as fast, about 329 Hz over 185
            // Hz.
            const double body = (std::sin(phase) + 0.5 * std::sin(1.78 * phase)) * decay(0.05);
            return static_cast<float>(0.5 * body + 0.8 * (0.6 * noise + 0.4 * bright) * decay(0.07));
        }
        case ExampleBreak::Voice::closedHat:
            return static_cast<float>(bright * decay(0.012));
        case ExampleBreak::Voice::openHat:
            return static_cast<float>(bright * decay(0.09));
    }
    return 0.0f;
}
} // namespace

const std::vector<ExampleBreak::Hit>& ExampleBreak::pattern()
{
    using V = Voice;
    static const std::vector<Hit> hits = []
    {
        std::vector<Hit> list;
        // Hats on every eighth note, the last of the second bar open.
        for (int step = 0; step < bars * stepsPerBar; step += 2)
            list.push_back({step, step == 30 ? V::openHat : V::closedHat});
        const Hit drums[] = {{0, V::kick},        {2, V::kick},        {4, V::snare}, {7, V::ghostSnare},
                             {9, V::ghostSnare},  {10, V::kick},       {11, V::kick}, {12, V::snare},
                             {15, V::ghostSnare}, {16, V::kick},       {18, V::kick}, {20, V::snare},
                             {23, V::ghostSnare}, {25, V::ghostSnare}, {26, V::kick}, {28, V::snare},
                             {31, V::ghostSnare}};
        list.insert(list.end(), std::begin(drums), std::end(drums));
        // Stable, so on a shared step the hat stays ahead of the drum.
        std::stable_sort(list.begin(), list.end(),
                         [](const Hit& a, const Hit& b) { return a.step < b.step; });
        return list;
    }();
    return hits;
}

int ExampleBreak::stepToSample(int step) noexcept
{
    // A step lasts 5512.5 samples. Rounding the whole product, rather than adding up rounded
    // steps, keeps errors from growing: step 1 is 5513, step 2 is 11025.
    return static_cast<int>(std::lround(step * 60.0 / tempo / 4.0 * sampleRate));
}

juce::AudioBuffer<float> ExampleBreak::synthesise()
{
    juce::AudioBuffer<float> out(2, lengthInSamples());
    out.clear();
    juce::uint32 seed = 0x5eed;
    for (const auto& hit : pattern())
    {
        const auto shape = shapeOf(hit.voice);
        const int start = stepToSample(hit.step);
        // Cut at the buffer's end: the open hat on step 30 wants about 13230 samples, but only
        // 11025 are left. The fade counts from the cut length, so it still ends quietly.
        const int length =
            std::min(static_cast<int>(shape.seconds * sampleRate), out.getNumSamples() - start);
        Noise noise(seed++);
        double phase = 0.0;
        float previousNoise = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate;
            const float fadeOut =
                std::min(1.0f, static_cast<float>(length - i) / 64.0f); // no click at the end
            const float v =
                shape.gain * fadeOut * voiceSample(hit.voice, t, phase, noise.next(), previousNoise);
            out.addSample(0, start + i, shape.left * v);
            out.addSample(1, start + i, shape.right * v);
        }
    }

    // Overlapping hits can add up past full scale, so the mix is scaled to a peak of 0.8; the test
    // avoids dividing by zero on silence.
    const float peak = out.getMagnitude(0, out.getNumSamples());
    if (peak > 0.0f)
        out.applyGain(0.8f / peak);
    return out;
}

bool ExampleBreak::shouldOpenWith(const Opening& opening) noexcept
{
    return opening.standalone && !opening.sessionFileExists && !opening.sampleLoaded &&
           !opening.filePathRemembered;
}
