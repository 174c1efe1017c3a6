#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// A compact summary of rendered stereo audio that keeps its behaviour but not its rounding: per
// window of 256 samples, the RMS and the peak of each channel. A step a few samples late, another
// slice, a fade of another length or a different effect moves some window by far more than the
// tolerance; gains computed in another order, per block or from a table move none.
struct OutputFingerprint
{
    static constexpr int windowSamples = 256;
    static constexpr float tolerance = 1.0e-3f;

    struct Window
    {
        std::array<float, 2> rms{};
        std::array<float, 2> peak{};
    };

    std::vector<Window> windows;

    static OutputFingerprint of(const juce::AudioBuffer<float>& audio)
    {
        OutputFingerprint result;
        const int length = audio.getNumSamples();
        for (int start = 0; start < length; start += windowSamples)
        {
            const int count = std::min(windowSamples, length - start);
            Window w;
            for (int c = 0; c < 2; ++c)
            {
                const float* data = audio.getReadPointer(std::min(c, audio.getNumChannels() - 1), start);
                double sum = 0.0;
                float peak = 0.0f;
                for (int i = 0; i < count; ++i)
                {
                    sum += static_cast<double>(data[i]) * data[i];
                    peak = std::max(peak, std::abs(data[i]));
                }
                w.rms[static_cast<size_t>(c)] = static_cast<float>(std::sqrt(sum / count));
                w.peak[static_cast<size_t>(c)] = peak;
            }
            result.windows.push_back(w);
        }
        return result;
    }

    // '#' lines describe the file; every other line is one window: RMS left, RMS right, peak left, peak
    // right.
    std::string toText(const std::string& title) const
    {
        std::string text = "# " + title + "\n# per " + std::to_string(windowSamples) +
                           "-sample window: rms left, rms right, peak left, peak right\n";
        char line[96];
        for (const auto& w : windows)
        {
            std::snprintf(line, sizeof(line), "%.4f %.4f %.4f %.4f\n", w.rms[0], w.rms[1], w.peak[0],
                          w.peak[1]);
            text += line;
        }
        return text;
    }

    static std::optional<OutputFingerprint> fromText(const std::string& text)
    {
        OutputFingerprint result;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream values(line);
            Window w;
            std::string rest;
            if (!(values >> w.rms[0] >> w.rms[1] >> w.peak[0] >> w.peak[1]) || (values >> rest))
                return std::nullopt;
            result.windows.push_back(w);
        }
        return result;
    }

    struct Difference
    {
        int windows = 0; // windows with a value beyond the tolerance
        float largest = 0.0f;
        std::string firstFew;
    };

    // Where `actual` departs from `expected`; a different length counts every missing window.
    static Difference compare(const OutputFingerprint& expected, const OutputFingerprint& actual,
                              double sampleRate, int listed = 6)
    {
        Difference d;
        const size_t common = std::min(expected.windows.size(), actual.windows.size());
        d.windows = static_cast<int>(std::max(expected.windows.size(), actual.windows.size()) - common);
        std::ostringstream out;
        for (size_t i = 0; i < common; ++i)
        {
            const auto& e = expected.windows[i];
            const auto& a = actual.windows[i];
            const float values[2][4] = {{e.rms[0], e.rms[1], e.peak[0], e.peak[1]},
                                        {a.rms[0], a.rms[1], a.peak[0], a.peak[1]}};
            static const char* const names[4] = {"rms L", "rms R", "peak L", "peak R"};
            bool differs = false;
            for (int v = 0; v < 4; ++v)
            {
                const float delta = std::abs(values[0][v] - values[1][v]);
                d.largest = std::max(d.largest, delta);
                if (delta > tolerance)
                {
                    if (!differs && d.windows < listed)
                        out << "  window " << i << " ("
                            << static_cast<int>(i * windowSamples * 1000.0 / sampleRate) << " ms):";
                    if (d.windows < listed)
                        out << " " << names[v] << " " << values[0][v] << " -> " << values[1][v];
                    differs = true;
                }
            }
            if (differs)
            {
                if (d.windows < listed)
                    out << "\n";
                ++d.windows;
            }
        }
        if (expected.windows.size() != actual.windows.size())
            out << "  " << expected.windows.size() << " windows expected, " << actual.windows.size()
                << " rendered\n";
        d.firstFew = out.str();
        return d;
    }
};
