#include "engine/BufferLoopPlayer.h"

#include "engine/SliceMap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float halfPi = 1.57079632679489661923f;
// Output channels beyond this many stay silent (the instrument has a mono or stereo output).
constexpr int maxMixChannels = 16;

// Keeps a position convertible to int; positions this far out only come from corrupt state.
inline double saneIndexPosition(double position) noexcept
{
    return juce::jlimit(-1.0e9, 1.0e9, position);
}

inline float catmullRom(float ym1, float y0, float y1, float y2, float t) noexcept
{
    const float a3 = 1.5f * y0 - 0.5f * ym1 - 1.5f * y1 + 0.5f * y2;
    const float a2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float a1 = 0.5f * y1 - 0.5f * ym1;
    return ((a3 * t + a2) * t + a1) * t + y0;
}
} // namespace

//==================================================================================================
// Reading heads

const juce::AudioBuffer<float>* BufferLoopPlayer::findBuffer(int bufferId) const noexcept
{
    if (bufferId == 0)
        return buffer.get();
    for (const auto& entry : alternateBuffers)
        if (entry.id == bufferId)
            return entry.buffer.get();
    return nullptr;
}

BufferLoopPlayer::ReadRange BufferLoopPlayer::sliceRange(float start, float end, int length) const noexcept
{
    ReadRange range;
    range.lo = juce::jlimit(0, juce::jmax(0, length - 1), SliceMap::toSample(start, length));
    range.hi = juce::jmin(juce::jmax(SliceMap::toSample(end, length), range.lo + 1), length);
    range.hi = juce::jmax(range.hi, range.lo + 1);
    return range;
}

BufferLoopPlayer::ReadPoints BufferLoopPlayer::readPoints(const juce::AudioBuffer<float>& source,
                                                          const PlayHead& head,
                                                          bool wholeBuffer) const noexcept
{
    ReadPoints points;
    const int n = source.getNumSamples();
    if (n <= 0 || source.getNumChannels() <= 0 || !std::isfinite(head.position))
        return points;

    if (head.wrapWholeBuffer)
    {
        double x = std::fmod(head.position, static_cast<double>(n));
        if (x < 0.0)
            x += n;
        int i = static_cast<int>(x);
        if (i >= n)
            i = n - 1;
        points.t = static_cast<float>(x - i);
        points.i0 = i;
        points.im1 = (i - 1 + n) % n;
        points.i1 = (i + 1) % n;
        points.i2 = (i + 2) % n;
    }
    else
    {
        ReadRange range{0, n};
        if (!wholeBuffer && playbackMode != 2)
        {
            range = sliceRange(head.sliceStart, head.sliceEnd, n);
            if (stutterActive)
                range.lo = 0;
        }
        const int lo = range.lo;
        const int last = range.hi - 1;
        const double position = saneIndexPosition(head.position);
        const int p = static_cast<int>(position);
        if (p < lo)
        {
            points.im1 = lo;
            points.i0 = lo;
            points.i1 = juce::jmin(lo + 1, last);
            points.i2 = juce::jmin(lo + 2, last);
            points.t = static_cast<float>(position - lo);
        }
        else
        {
            points.i0 = juce::jmin(p, last);
            points.t = static_cast<float>(position - points.i0);
            points.im1 = juce::jmax(points.i0 - 1, lo);
            points.i1 = juce::jlimit(lo, last, points.i0 + 1);
            points.i2 = juce::jlimit(lo, last, points.i0 + 2);
        }
        // Beyond one sample outside its range the cubic would extrapolate without bound.
        points.t = juce::jlimit(-1.0f, 1.0f, points.t);
    }
    points.valid = true;
    return points;
}

float BufferLoopPlayer::interpolate(const juce::AudioBuffer<float>& source, int channel,
                                    const ReadPoints& points) noexcept
{
    if (!points.valid)
        return 0.0f;
    const float* data = source.getReadPointer(juce::jlimit(0, source.getNumChannels() - 1, channel));
    return catmullRom(data[points.im1], data[points.i0], data[points.i1], data[points.i2], points.t);
}

float BufferLoopPlayer::readSample(const juce::AudioBuffer<float>& source, const PlayHead& head, int channel,
                                   bool wholeBuffer) const noexcept
{
    return interpolate(source, channel, readPoints(source, head, wholeBuffer));
}

float BufferLoopPlayer::getSampleFromPlayHead(const PlayHead& head, int channel, bool wholeBuffer) const
{
    const juce::ScopedLock sl(lock);
    if (const auto* source = findBuffer(head.bufferId))
        return readSample(*source, head, channel, wholeBuffer);
    return 0.0f;
}

int BufferLoopPlayer::getEffectiveCrossfadeSamples(const PlayHead& head) const
{
    const auto* source = findBuffer(head.bufferId);
    const int n = source != nullptr ? source->getNumSamples() : 0;
    if (n <= 0)
        return juce::jmax(1, crossfadeSamples);

    const int sliceLength =
        juce::jmax(1, SliceMap::toSample(head.sliceEnd, n) - SliceMap::toSample(head.sliceStart, n));
    const int requested = head.crossfadeOverride >= 0 ? head.crossfadeOverride : crossfadeSamples;
    const int oneMs = juce::roundToInt(deviceSampleRate / 1000.0);
    return juce::jmax(1, juce::jmax(juce::jmin(requested, sliceLength), oneMs));
}

//==================================================================================================
// Moving heads

void BufferLoopPlayer::advancePlayHead(PlayHead& head, double increment, bool fading)
{
    const auto* source = findBuffer(head.bufferId);
    if (source == nullptr)
        return;
    const int n = source->getNumSamples();
    if (n < 1)
        return;
    const double length = n;
    const double step = increment * static_cast<double>(head.rateMultiplier);

    if (head.state == 0 || head.state == 2)
    {
        ++head.fadeCounter;
        if (head.state == 0 && head.fadeCounter >= getEffectiveCrossfadeSamples(head))
            head.state = 1;
    }

    if (!std::isfinite(head.position))
        head.position = 0.0;

    auto wrapAround = [length](double position)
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
    };

    if (head.wrapWholeBuffer || fading)
    {
        head.position = wrapAround(head.position + (head.reverse ? -step : step));
        if (head.wrapWholeBuffer)
            head.bounced = false;
        return;
    }

    const auto range = playbackMode == 2 ? ReadRange{0, n} : sliceRange(head.sliceStart, head.sliceEnd, n);
    const double lo = range.lo;
    const double hi = range.hi;
    head.position += head.reverse ? -step : step;

    const bool pastEnd = !head.reverse && head.position >= hi;
    const bool pastStart = head.reverse && head.position < lo;
    if (!pastEnd && !pastStart)
    {
        if (playbackMode == 3)
            head.bounced = false;
        return;
    }

    auto restartHead = [&head](double position)
    {
        head.position = position;
        head.state = 0;
        head.fadeCounter = 0;
    };

    auto stopVoice = [this, &head](double position)
    {
        head.position = position;
        isPlaying = false;
        envelopeState = 3;
        envelopeCounter = 0;
        currentSlice = -1;
    };

    switch (playbackMode)
    {
        case 2:
            if (!stutterActive)
                stopVoice(pastEnd ? length - 1.0 : 0.0);
            break;

        case 1:
        {
            const double edge = pastEnd ? hi - 1.0 : lo;
            if (head.state == 2)
                head.position = edge;
            else if (stutterActive)
                head.position = stutterSavedPosition;
            else if (timestretchEnabled)
                stopVoice(edge);
            else
            {
                pushFadingHead(head);
                head.state = 2;
                head.fadeCounter = 0;
                head.position = edge;
                currentSlice = -1;
                if (!sequencerEnabled)
                {
                    envelopeState = 3;
                    envelopeCounter = 0;
                }
            }
            break;
        }

        case 3:
            if (!head.bounced)
            {
                // The copy left behind carries the flag; the restarted head is inside its range.
                head.bounced = true;
                pushFadingHead(head);
                head.bounced = false;
                head.reverse = !head.reverse;
                restartHead(pastEnd ? hi - 1.0 : lo);
            }
            break;

        default:
            pushFadingHead(head);
            restartHead(pastEnd ? lo : hi - 1.0);
            break;
    }
}

void BufferLoopPlayer::removeFinishedFadingHeads()
{
    fadingHeads.erase(std::remove_if(fadingHeads.begin(), fadingHeads.end(),
                                     [this](const PlayHead& h) {
                                         return h.state == 2 &&
                                                h.fadeCounter >= getEffectiveCrossfadeSamples(h);
                                     }),
                      fadingHeads.end());
}

//==================================================================================================
// Rendering

void BufferLoopPlayer::processBlock(juce::AudioBuffer<float>& output)
{
    processBlock(output, 0, output.getNumSamples());
}

void BufferLoopPlayer::processBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    const juce::ScopedLock sl(lock);
    startSample = juce::jlimit(0, output.getNumSamples(), startSample);
    numSamples = juce::jlimit(0, output.getNumSamples() - startSample, numSamples);
    if (numSamples <= 0 || !std::isfinite(deviceSampleRate) || !std::isfinite(sourceSampleRate) ||
        std::abs(deviceSampleRate) < 1e-9 || std::abs(sourceSampleRate) < 1e-9)
        return;

    const float tapeGainFrom = tapeGain;
    if (deviceSampleRate > 0.0)
        advanceTapeStop(numSamples);
    const float tapeGainTo = tapeGain;

    const bool clockRuns = internalClockRuns();
    if (clockRuns)
        runSequencerStepIfDue();

    const double tempoRatio =
        stretchedBufferActive
            ? 1.0
            : ((targetBpm > 0.0f && sourceBpm > 0.0f) ? static_cast<double>(targetBpm) / sourceBpm : 1.0);
    const double baseIncrement = static_cast<double>(rate) * tempoRatio *
                                 (sourceSampleRate / deviceSampleRate) * static_cast<double>(tapeSpeed);
    const double grainIncrement = baseIncrement * static_cast<double>(stretchSpeed);
    const bool renderable = std::isfinite(baseIncrement) && std::isfinite(grainIncrement);

    if (renderable && isPlaying && bufferLength() > 0)
        handleStutterStartAndEnd();

    const int end = startSample + numSamples;
    int position = startSample;
    while (position < end)
    {
        int segmentEnd = end;
        if (clockRuns)
        {
            runSequencerStepIfDue();
            // A step due at a fractional time sounds from the first whole sample at or after it.
            const int untilStep = samplesUntilNextStep();
            if (untilStep < end - position)
                segmentEnd = position + juce::jmax(1, untilStep);
        }

        if (renderable)
            renderSegment(output, position, segmentEnd, baseIncrement, grainIncrement, startSample,
                          numSamples, tapeGainFrom, tapeGainTo);

        if (clockRuns)
            samplesToNextStep -= segmentEnd - position;
        position = segmentEnd;
    }

    if (!isPlaying)
        grainCounter = 0;
}

void BufferLoopPlayer::renderSegment(juce::AudioBuffer<float>& output, int start, int end,
                                     double baseIncrement, double grainIncrement, int blockStart,
                                     int blockLength, float tapeGainFrom, float tapeGainTo)
{
    if (!isPlaying || bufferLength() <= 0)
    {
        stutterVolume.skip(end - start);
        return;
    }

    const int mixChannels = juce::jmin(output.getNumChannels(), maxMixChannels);
    const float tapeGainStep = (tapeGainTo - tapeGainFrom) / static_cast<float>(blockLength);

    for (int i = start; i < end; ++i)
    {
        if (stutterActive)
            handleStutterRepeat();

        const int xf = getEffectiveCrossfadeSamples(currentHead);
        const float xfFloat = static_cast<float>(xf);

        switch (envelopeState)
        {
            case 1:
                if (++envelopeCounter < xf)
                    envelopeGain = std::sin(static_cast<float>(envelopeCounter) / xfFloat * halfPi);
                else
                {
                    envelopeState = 2;
                    envelopeGain = 1.0f;
                }
                break;
            case 2:
                envelopeGain = 1.0f;
                break;
            case 3:
                if (++envelopeCounter < xf)
                    envelopeGain = std::cos(static_cast<float>(envelopeCounter) / xfFloat * halfPi);
                else
                {
                    envelopeState = 0;
                    envelopeGain = 0.0f;
                    isPlaying = false;
                    currentSlice = -1;
                }
                break;
            default:
                envelopeGain = 0.0f;
                break;
        }

        const float volume = stutterVolume.getNextValue();
        if (!isPlaying)
        {
            stutterVolume.skip(end - i - 1);
            break;
        }

        const float tapeGainNow = tapeGainFrom + tapeGainStep * static_cast<float>(i - blockStart + 1);
        const float outputGain = envelopeGain * volume * tapeGainNow;

        const auto* currentSource = findBuffer(currentHead.bufferId);
        float currentFade = 0.0f;
        if (currentHead.state == 0)
            currentFade = std::sin(
                halfPi * juce::jlimit(0.0f, 1.0f, static_cast<float>(currentHead.fadeCounter) / xfFloat));
        else if (currentHead.state == 1)
            currentFade = 1.0f;

        // Each head's read position and fade are worked out once per sample, then read per channel.
        std::array<float, maxMixChannels> mix{};
        if (currentSource != nullptr && currentFade > 0.0f)
        {
            const auto points = readPoints(*currentSource, currentHead, false);
            for (int c = 0; c < mixChannels; ++c)
            {
                const float channelGain =
                    c == 0 ? currentHead.gainLeft : (c == 1 ? currentHead.gainRight : 1.0f);
                mix[static_cast<size_t>(c)] =
                    interpolate(*currentSource, c, points) * channelGain * currentFade * currentHead.gain;
            }
        }

        for (const auto& head : fadingHeads)
        {
            const auto* source = findBuffer(head.bufferId);
            if (source == nullptr)
                continue;
            const float ratio =
                static_cast<float>(head.fadeCounter) / static_cast<float>(getEffectiveCrossfadeSamples(head));
            const float fade = ratio < 0.0f ? 1.0f : std::cos(halfPi * juce::jmin(1.0f, ratio));
            const auto points = readPoints(*source, head, true);
            for (int c = 0; c < mixChannels; ++c)
            {
                const float channelGain = c == 0 ? head.gainLeft : (c == 1 ? head.gainRight : 1.0f);
                mix[static_cast<size_t>(c)] +=
                    interpolate(*source, c, points) * fade * head.gain * channelGain;
            }
        }

        for (int c = 0; c < mixChannels; ++c)
        {
            const float total = mix[static_cast<size_t>(c)] * outputGain;
            if (std::isfinite(total))
                output.addSample(c, i, total);
        }

        const size_t fadingBefore = fadingHeads.size();
        advancePlayHead(currentHead, baseIncrement, false);
        for (size_t h = 0; h < fadingBefore && h < fadingHeads.size(); ++h)
            advancePlayHead(fadingHeads[h], baseIncrement, true);
        removeFinishedFadingHeads();

        if (!alternateBuffers.empty())
            collectUnusedAlternates();

        if (timestretchEnabled && !stutterActive)
            grainStep(grainIncrement);
    }
}
