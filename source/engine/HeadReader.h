#pragma once

#include "engine/PlayHead.h"
#include "engine/SliceMap.h"

#include <array>
#include <cmath>

// One head's view of its buffer for a run of samples: channel pointers per output channel (a mono
// buffer feeds every channel), channel gains and the readable range, and the four-point cubic
// (Catmull-Rom) read at a fractional position.
template <int MaxChannels> struct HeadReader
{
    std::array<const float*, static_cast<size_t>(MaxChannels)> channels{};
    std::array<float, static_cast<size_t>(MaxChannels)> channelGains{};
    int numChannels = 0;
    int n = 0;
    int lo = 0;
    int last = 0;
    bool wrap = false;
    bool readable = false;

    HeadReader(const juce::AudioBuffer<float>& source, const PlayHead& head, SliceMap::SampleRange range,
               int outputChannels) noexcept
        : numChannels(outputChannels), n(source.getNumSamples()), lo(range.lo), last(range.hi - 1),
          wrap(head.wrapWholeBuffer)
    {
        const int sourceChannels = source.getNumChannels();
        readable = n > 0 && sourceChannels > 0;
        if (!readable)
            return;
        for (int c = 0; c < numChannels; ++c)
        {
            channels[static_cast<size_t>(c)] = source.getReadPointer(juce::jmin(c, sourceChannels - 1));
            channelGains[static_cast<size_t>(c)] = c == 0 ? head.gainLeft : (c == 1 ? head.gainRight : 1.0f);
        }
    }

    static float catmullRom(float ym1, float y0, float y1, float y2, float t) noexcept
    {
        const float a3 = 1.5f * y0 - 0.5f * ym1 - 1.5f * y1 + 0.5f * y2;
        const float a2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float a1 = 0.5f * y1 - 0.5f * ym1;
        return ((a3 * t + a2) * t + a1) * t + y0;
    }

    struct Points
    {
        int im1, i0, i1, i2;
        float t;
    };

    Points points(double position) const noexcept
    {
        Points p{};
        if (wrap)
        {
            double x = position;
            if (x < 0.0 || x >= n)
            {
                x = std::fmod(x, static_cast<double>(n));
                if (x < 0.0)
                    x += n;
            }
            int i = static_cast<int>(x);
            if (i >= n)
                i = n - 1;
            p.t = static_cast<float>(x - i);
            p.i0 = i;
            p.im1 = i == 0 ? n - 1 : i - 1;
            p.i1 = i + 1 >= n ? 0 : i + 1;
            p.i2 = p.i1 + 1 >= n ? 0 : p.i1 + 1;
            return p;
        }

        // Positions this far out only come from corrupt state; the clamp keeps them convertible.
        const double x = juce::jlimit(-1.0e9, 1.0e9, position);
        const int i = static_cast<int>(x);
        if (i < lo)
        {
            p.im1 = lo;
            p.i0 = lo;
            p.i1 = juce::jmin(lo + 1, last);
            p.i2 = juce::jmin(lo + 2, last);
            p.t = static_cast<float>(x - lo);
        }
        else
        {
            p.i0 = juce::jmin(i, last);
            p.t = static_cast<float>(x - p.i0);
            p.im1 = juce::jmax(p.i0 - 1, lo);
            p.i1 = juce::jlimit(lo, last, p.i0 + 1);
            p.i2 = juce::jlimit(lo, last, p.i0 + 2);
        }
        // Beyond one sample outside its range the cubic would extrapolate without bound.
        p.t = juce::jlimit(-1.0f, 1.0f, p.t);
        return p;
    }

    float sample(int c, const Points& p) const noexcept
    {
        const float* d = channels[static_cast<size_t>(c)];
        return catmullRom(d[p.im1], d[p.i0], d[p.i1], d[p.i2], p.t);
    }

    // Both channels of a stereo read at `position` of a head that does not wrap; inside the range
    // (all four points readable) without any clamping, which gives the same values.
    void stereo(double position, float& left, float& right) const noexcept
    {
        if (position >= lo + 1.0 && position < last - 1.0)
        {
            const int i = static_cast<int>(position);
            const float t = static_cast<float>(position - i);
            const float* l = channels[0];
            const float* r = channels[1];
            left = catmullRom(l[i - 1], l[i], l[i + 1], l[i + 2], t);
            right = catmullRom(r[i - 1], r[i], r[i + 1], r[i + 2], t);
            return;
        }
        const auto p = points(position);
        left = sample(0, p);
        right = sample(1, p);
    }
};
