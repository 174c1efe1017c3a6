#include "engine/Voice.h"

#include "engine/FadeCurve.h"
#include "engine/SliceMap.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
using Range = SliceMap::SampleRange;

Range sliceRange(float start, float end, int length) noexcept
{
    return SliceMap::sampleRange(start, end, length);
}

// Keeps a position convertible to int; positions this far out only come from corrupt state.
inline double saneIndexPosition(double position) noexcept
{
    return juce::jlimit(-1.0e9, 1.0e9, position);
}

inline double wrapAround(double position, double length) noexcept
{
    if (position >= length || position < 0.0)
    {
        position = std::fmod(position, length);
        if (position < 0.0)
            position += length;
        if (position >= length)
            position = 0.0;
    }
    return position;
}

inline float catmullRom(float ym1, float y0, float y1, float y2, float t) noexcept
{
    const float a3 = 1.5f * y0 - 0.5f * ym1 - 1.5f * y1 + 0.5f * y2;
    const float a2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float a1 = 0.5f * y1 - 0.5f * ym1;
    return ((a3 * t + a2) * t + a1) * t + y0;
}

// One head's view of its buffer for a run: channel pointers per output channel (a mono buffer
// feeds every channel) and the readable range.
struct Reader
{
    std::array<const float*, Voice::maxMixChannels> channels{};
    std::array<float, Voice::maxMixChannels> channelGains{};
    int numChannels = 0;
    int n = 0;
    int lo = 0;
    int last = 0;
    bool wrap = false;
    bool readable = false;

    Reader(const juce::AudioBuffer<float>& source, const PlayHead& head, Range range,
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

        const double x = saneIndexPosition(position);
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
};
} // namespace

void Voice::prepare(double deviceSampleRate) noexcept
{
    deviceRate = deviceSampleRate;
    oneMillisecond = std::isfinite(deviceRate) ? juce::roundToInt(deviceRate / 1000.0) : 1;
    setCrossfadeSeconds(crossfadeSeconds);
}

void Voice::reset(bool wrapWholeBuffer) noexcept
{
    playing = false;
    slice = -1;
    envelope = EnvelopeState::silent;
    envelopeLevel = 0.0f;
    envelopeCounter = 0;
    head = PlayHead{};
    head.wrapWholeBuffer = wrapWholeBuffer;
    numFading = 0;
    pendingEdge = false;
}

void Voice::setCrossfadeSeconds(float seconds) noexcept
{
    crossfadeSeconds = std::isfinite(seconds) ? juce::jlimit(0.0f, 5.0f, seconds) : 0.03f;
    if (!(deviceRate > 0.0) || !std::isfinite(deviceRate))
        defaultCrossfade = juce::jmax(1, defaultCrossfade);
    else
        defaultCrossfade =
            juce::jmax(1, juce::roundToInt(static_cast<double>(crossfadeSeconds) * deviceRate));
}

int Voice::effectiveCrossfade(const PlayHead& h, const BufferBank& bank) const noexcept
{
    const auto* source = bank.find(h.bufferId);
    const int n = source != nullptr ? source->getNumSamples() : 0;
    if (n <= 0)
        return juce::jmax(1, defaultCrossfade);

    const int sliceLength =
        juce::jmax(1, SliceMap::toSample(h.sliceEnd, n) - SliceMap::toSample(h.sliceStart, n));
    const int requested = h.crossfadeOverride >= 0 ? h.crossfadeOverride : defaultCrossfade;
    return juce::jmax(1, juce::jmax(juce::jmin(requested, sliceLength), oneMillisecond));
}

//==================================================================================================
// Heads

void Voice::pushFading(const PlayHead& h, const BufferBank& bank) noexcept
{
    if (!h.isSounding())
        return; // a silent head has nothing left to fade

    PlayHead copy = h;
    copy.state = HeadState::fadingOut;
    copy.fadeCounter = 0;
    if (h.state == HeadState::fadingIn)
        copy.fadeCounter = juce::jmax(0, effectiveCrossfade(h, bank) - h.fadeCounter);

    if (numFading >= maxFadingHeads)
    {
        int mostFaded = 0;
        double highest = -1.0;
        for (int i = 0; i < numFading; ++i)
        {
            const auto& f = fadingHeads[static_cast<size_t>(i)];
            const double progress =
                static_cast<double>(f.fadeCounter) / static_cast<double>(effectiveCrossfade(f, bank));
            if (progress > highest)
            {
                highest = progress;
                mostFaded = i;
            }
        }
        for (int i = mostFaded; i + 1 < numFading; ++i)
            fadingHeads[static_cast<size_t>(i)] = fadingHeads[static_cast<size_t>(i) + 1];
        --numFading;
    }
    fadingHeads[static_cast<size_t>(numFading++)] = copy;
}

void Voice::dropFadingReading(int bufferId) noexcept
{
    int kept = 0;
    for (int i = 0; i < numFading; ++i)
        if (fadingHeads[static_cast<size_t>(i)].bufferId != bufferId)
            fadingHeads[static_cast<size_t>(kept++)] = fadingHeads[static_cast<size_t>(i)];
    numFading = kept;
}

bool Voice::readsBuffer(int bufferId) const noexcept
{
    if (head.bufferId == bufferId)
        return true;
    for (int i = 0; i < numFading; ++i)
        if (fadingHeads[static_cast<size_t>(i)].bufferId == bufferId)
            return true;
    return false;
}

void Voice::removeFinishedFading(const BufferBank& bank) noexcept
{
    int kept = 0;
    for (int i = 0; i < numFading; ++i)
    {
        const auto& f = fadingHeads[static_cast<size_t>(i)];
        if (f.state == HeadState::fadingOut && f.fadeCounter >= effectiveCrossfade(f, bank))
            continue;
        if (kept != i)
            fadingHeads[static_cast<size_t>(kept)] = f;
        ++kept;
    }
    numFading = kept;
}

//==================================================================================================
// Envelope

void Voice::openEnvelope() noexcept
{
    envelope = EnvelopeState::fadingIn;
    envelopeLevel = 0.0f;
    envelopeCounter = 0;
}

void Voice::openEnvelopeIfClosing() noexcept
{
    if (!playing || envelope == EnvelopeState::fadingOut || envelope == EnvelopeState::silent)
        openEnvelope();
}

void Voice::releaseEnvelope() noexcept
{
    envelope = EnvelopeState::fadingOut;
    envelopeCounter = 0;
}

void Voice::silence() noexcept
{
    playing = false;
    envelope = EnvelopeState::silent;
    envelopeLevel = 0.0f;
    envelopeCounter = 0;
}

int Voice::envelopeRunLimit(int crossfade) const noexcept
{
    if (envelope != EnvelopeState::fadingOut)
        return INT_MAX;
    return juce::jmax(0, crossfade - 1 - envelopeCounter);
}

void Voice::stepEnvelopeOnce(int crossfade) noexcept
{
    if (envelope == EnvelopeState::fadingOut && envelopeCounter + 1 >= crossfade)
    {
        ++envelopeCounter;
        envelope = EnvelopeState::silent;
        envelopeLevel = 0.0f;
        playing = false;
        slice = -1;
        return;
    }
    GainRun unused;
    stepEnvelope(1, crossfade, unused);
}

void Voice::stepEnvelope(int length, int crossfade, GainRun& gains) noexcept
{
    const float xf = static_cast<float>(crossfade);
    for (int j = 0; j < length; ++j)
    {
        switch (envelope)
        {
            case EnvelopeState::fadingIn:
                if (++envelopeCounter < crossfade)
                    envelopeLevel = FadeCurve::rise(static_cast<float>(envelopeCounter) / xf);
                else
                {
                    envelope = EnvelopeState::open;
                    envelopeLevel = 1.0f;
                }
                break;
            case EnvelopeState::open:
                envelopeLevel = 1.0f;
                break;
            case EnvelopeState::fadingOut:
                // The run ends before the counter reaches the crossfade (envelopeRunLimit).
                envelopeLevel = FadeCurve::fall(static_cast<float>(++envelopeCounter) / xf);
                break;
            case EnvelopeState::silent:
                envelopeLevel = 0.0f;
                break;
        }
        gains[static_cast<size_t>(j)] = envelopeLevel;
    }
}

//==================================================================================================
// Rendering

void Voice::stopAt(double position) noexcept
{
    head.position = position;
    playing = false;
    envelope = EnvelopeState::fadingOut;
    envelopeCounter = 0;
    slice = -1;
}

int Voice::mixRun(int length, double increment, const EdgeRules& rules, const BufferBank& bank,
                  int numChannels) noexcept
{
    pendingEdge = false;
    numChannels = juce::jlimit(0, maxMixChannels, numChannels);
    length = juce::jlimit(0, maxRunLength, length);
    int mixed = length;

    const auto* source = bank.find(head.bufferId);
    const int n = source != nullptr ? source->getNumSamples() : 0;
    if (n < 1)
    {
        // Nothing to read, and a head without audio does not move.
        for (int c = 0; c < numChannels; ++c)
            std::fill_n(mix[static_cast<size_t>(c)].begin(), length, 0.0f);
    }
    else
    {
        const bool wholeBuffer = rules.mode == PlaybackMode::oneShotSample;
        const Range advanceRange = wholeBuffer ? Range{0, n} : sliceRange(head.sliceStart, head.sliceEnd, n);
        Range readRange = advanceRange;
        if (rules.stutterActive && !wholeBuffer)
            readRange.lo = 0;
        const Reader reader(*source, head, readRange, numChannels);

        const int crossfade = effectiveCrossfade(head, bank);
        const float inverseCrossfade = 1.0f / static_cast<float>(crossfade);
        const double step = increment * static_cast<double>(head.rateMultiplier);
        const double length_ = n;
        const double lo = advanceRange.lo;
        const double hi = advanceRange.hi;
        const bool finishedOneShot =
            rules.mode == PlaybackMode::oneShotSlice && head.state == HeadState::fadingOut;

        bool readable = reader.readable;
        if (!std::isfinite(head.position))
        {
            // A corrupt position reads silence once and restarts from the buffer start.
            readable = false;
            head.position = 0.0;
        }

        // Whether a head at `position` past its edge ends the run; edges that change nothing but
        // the position are handled here.
        const auto endsRun = [&](double& position, bool pastEnd)
        {
            if (rules.mode == PlaybackMode::oneShotSample && rules.stutterActive)
                return false;
            if (rules.mode == PlaybackMode::pingPong && head.bounced)
                return false;
            if (finishedOneShot)
            {
                position = pastEnd ? hi - 1.0 : lo;
                return false;
            }
            if (rules.mode == PlaybackMode::oneShotSlice && rules.stutterActive)
            {
                position = rules.stutterSavedPosition;
                return false;
            }
            return true;
        };

        // The usual case: a stereo head playing inside its slice. Same arithmetic, fewer branches.
        int j = 0;
        if (head.state == HeadState::playing && !head.wrapWholeBuffer && readable && numChannels == 2)
        {
            const float* left = reader.channels[0];
            const float* right = reader.channels[1];
            const float gainLeft = reader.channelGains[0];
            const float gainRight = reader.channelGains[1];
            const float gain = head.gain;
            const double signedStep = head.reverse ? -step : step;
            const double interiorLo = readRange.lo + 1;
            const double interiorHi = readRange.hi - 3; // the last index i with i + 2 readable
            float* mixLeft = mix[0].data();
            float* mixRight = mix[1].data();
            double position = head.position;
            for (; j < length; ++j)
            {
                float l, r;
                if (position >= interiorLo && position < interiorHi + 1.0)
                {
                    const int i = static_cast<int>(position);
                    const float t = static_cast<float>(position - i);
                    l = catmullRom(left[i - 1], left[i], left[i + 1], left[i + 2], t);
                    r = catmullRom(right[i - 1], right[i], right[i + 1], right[i + 2], t);
                }
                else
                {
                    const auto p = reader.points(position);
                    l = reader.sample(0, p);
                    r = reader.sample(1, p);
                }
                mixLeft[j] = l * gainLeft * gain;
                mixRight[j] = r * gainRight * gain;

                position += signedStep;
                const bool pastEnd = !head.reverse && position >= hi;
                const bool pastStart = head.reverse && position < lo;
                if (!pastEnd && !pastStart)
                {
                    if (rules.mode == PlaybackMode::pingPong)
                        head.bounced = false;
                    continue;
                }
                if (endsRun(position, pastEnd))
                {
                    pendingEdge = true;
                    mixed = j + 1;
                    break;
                }
            }
            head.position = position;
            j = length; // done with this head
        }

        for (; j < length && !pendingEdge; ++j)
        {
            float fade = 0.0f;
            if (head.state == HeadState::playing)
                fade = 1.0f;
            else if (head.state == HeadState::fadingIn)
                fade = FadeCurve::rise(static_cast<float>(head.fadeCounter) * inverseCrossfade);

            if (fade > 0.0f && readable)
            {
                const auto p = reader.points(head.position);
                for (int c = 0; c < numChannels; ++c)
                    mix[static_cast<size_t>(c)][static_cast<size_t>(j)] =
                        reader.sample(c, p) * reader.channelGains[static_cast<size_t>(c)] * fade * head.gain;
            }
            else
            {
                for (int c = 0; c < numChannels; ++c)
                    mix[static_cast<size_t>(c)][static_cast<size_t>(j)] = 0.0f;
            }
            readable = reader.readable;

            if (head.state != HeadState::playing)
            {
                ++head.fadeCounter;
                if (head.state == HeadState::fadingIn && head.fadeCounter >= crossfade)
                    head.state = HeadState::playing;
            }

            if (head.wrapWholeBuffer)
            {
                head.position = wrapAround(head.position + (head.reverse ? -step : step), length_);
                head.bounced = false;
                continue;
            }

            head.position += head.reverse ? -step : step;
            const bool pastEnd = !head.reverse && head.position >= hi;
            const bool pastStart = head.reverse && head.position < lo;
            if (!pastEnd && !pastStart)
            {
                if (rules.mode == PlaybackMode::pingPong)
                    head.bounced = false;
                continue;
            }
            if (endsRun(head.position, pastEnd))
            {
                pendingEdge = true;
                mixed = j + 1;
            }
        }
    }

    for (int i = 0; i < numFading; ++i)
    {
        auto& f = fadingHeads[static_cast<size_t>(i)];
        const auto* fadingSource = bank.find(f.bufferId);
        const int fn = fadingSource != nullptr ? fadingSource->getNumSamples() : 0;
        if (fn < 1)
            continue;

        const Reader reader(*fadingSource, f, Range{0, fn}, numChannels);
        const int crossfade = effectiveCrossfade(f, bank);
        const float inverseCrossfade = 1.0f / static_cast<float>(crossfade);
        const double step = (f.reverse ? -increment : increment) * static_cast<double>(f.rateMultiplier);
        const double length_ = fn;
        const int count = juce::jmin(mixed, juce::jmax(1, crossfade - f.fadeCounter));

        bool readable = reader.readable;
        if (!std::isfinite(f.position))
        {
            readable = false;
            f.position = 0.0;
        }

        int j = 0;
        if (readable && !f.wrapWholeBuffer && numChannels == 2)
        {
            // The usual case, as for the current head: same arithmetic, fewer branches.
            const float* left = reader.channels[0];
            const float* right = reader.channels[1];
            const float gainLeft = reader.channelGains[0];
            const float gainRight = reader.channelGains[1];
            const float gain = f.gain;
            const double interiorHi = fn - 3;
            float* mixLeft = mix[0].data();
            float* mixRight = mix[1].data();
            double position = f.position;
            int counter = f.fadeCounter;
            for (; j < count; ++j)
            {
                const float fade = FadeCurve::fall(static_cast<float>(counter) * inverseCrossfade);
                float l, r;
                if (position >= 1.0 && position < interiorHi + 1.0)
                {
                    const int i = static_cast<int>(position);
                    const float t = static_cast<float>(position - i);
                    l = catmullRom(left[i - 1], left[i], left[i + 1], left[i + 2], t);
                    r = catmullRom(right[i - 1], right[i], right[i + 1], right[i + 2], t);
                }
                else
                {
                    const auto p = reader.points(position);
                    l = reader.sample(0, p);
                    r = reader.sample(1, p);
                }
                mixLeft[j] += l * fade * gain * gainLeft;
                mixRight[j] += r * fade * gain * gainRight;
                ++counter;
                position = wrapAround(position + step, length_);
            }
            f.position = position;
            f.fadeCounter = counter;
        }

        for (; j < count; ++j)
        {
            const float ratio = static_cast<float>(f.fadeCounter) * inverseCrossfade;
            const float fade = ratio < 0.0f ? 1.0f : FadeCurve::fall(ratio);
            if (readable)
            {
                const auto p = reader.points(f.position);
                for (int c = 0; c < numChannels; ++c)
                    mix[static_cast<size_t>(c)][static_cast<size_t>(j)] +=
                        reader.sample(c, p) * fade * f.gain * reader.channelGains[static_cast<size_t>(c)];
            }
            readable = reader.readable;
            ++f.fadeCounter;
            f.position = wrapAround(f.position + step, length_);
        }
        if (f.wrapWholeBuffer)
            f.bounced = false;
    }
    return mixed;
}

void Voice::writeRun(float* const* output, int numChannels, int start, int length,
                     const GainRun& gains) const noexcept
{
    numChannels = juce::jlimit(0, maxMixChannels, numChannels);
    for (int c = 0; c < numChannels; ++c)
    {
        float* out = output[c] + start;
        const float* m = mix[static_cast<size_t>(c)].data();
        for (int j = 0; j < length; ++j)
        {
            const float total = m[j] * gains[static_cast<size_t>(j)];
            if (std::isfinite(total))
                out[j] += total;
        }
    }
}

void Voice::finishEdge(const EdgeRules& rules, const BufferBank& bank) noexcept
{
    if (!pendingEdge)
        return;
    pendingEdge = false;

    const auto* source = bank.find(head.bufferId);
    const int n = source != nullptr ? source->getNumSamples() : 0;
    if (n < 1)
        return;
    const Range range = rules.mode == PlaybackMode::oneShotSample
                            ? Range{0, n}
                            : sliceRange(head.sliceStart, head.sliceEnd, n);
    const double lo = range.lo;
    const double hi = range.hi;
    const bool pastEnd = !head.reverse && head.position >= hi;

    auto restartAt = [this](double position)
    {
        head.position = position;
        head.state = HeadState::fadingIn;
        head.fadeCounter = 0;
    };

    switch (rules.mode)
    {
        case PlaybackMode::oneShotSample:
            stopAt(pastEnd ? n - 1.0 : 0.0);
            break;

        case PlaybackMode::oneShotSlice:
        {
            const double edge = pastEnd ? hi - 1.0 : lo;
            if (rules.timestretch)
            {
                stopAt(edge);
                break;
            }
            pushFading(head, bank);
            head.state = HeadState::fadingOut;
            head.fadeCounter = 0;
            head.position = edge;
            slice = -1;
            if (!rules.sequencerEnabled)
                releaseEnvelope();
            break;
        }

        case PlaybackMode::pingPong:
            // The copy left behind carries the flag; the restarted head is inside its range.
            head.bounced = true;
            pushFading(head, bank);
            head.bounced = false;
            head.reverse = !head.reverse;
            restartAt(pastEnd ? hi - 1.0 : lo);
            break;

        case PlaybackMode::looping:
            pushFading(head, bank);
            restartAt(pastEnd ? lo : hi - 1.0);
            break;
    }
}
