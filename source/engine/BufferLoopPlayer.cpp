#include "engine/BufferLoopPlayer.h"

#include "engine/SliceMap.h"

#include <algorithm>
#include <cmath>

namespace
{
std::mt19937 makeSeededGenerator()
{
    std::random_device device;
    return std::mt19937(device());
}
} // namespace

BufferLoopPlayer::BufferLoopPlayer()
    : buffer(std::make_shared<const juce::AudioBuffer<float>>()), rng(makeSeededGenerator()),
      originalBuffer(buffer)
{
    slicePositions.reserve(reservedSliceEntries);
    for (int i = 0; i <= numSlices; ++i)
        slicePositions.push_back(static_cast<float>(i) / static_cast<float>(numSlices));

    fadingHeads.reserve(maxFadingHeads + 1);
    alternateBuffers.reserve(maxAlternateBuffers + 1);
    sequenceOrder.reserve(reservedSequenceSteps);
    shuffleScratch.reserve(reservedSliceEntries);

    grainSamples = juce::jmax(1, juce::roundToInt(0.001 * grainMs * deviceSampleRate));
    stutterVolume.reset(deviceSampleRate, 0.1);
    stutterVolume.setCurrentAndTargetValue(1.0f);
}

void BufferLoopPlayer::prepare(double sampleRate, int maximumBlockSize)
{
    juce::ignoreUnused(maximumBlockSize);
    const juce::ScopedLock sl(lock);
    deviceSampleRate = sampleRate;
    updateCrossfadeSamples();
    if (sampleRate > 0.0)
        stutterVolume.reset(sampleRate, 0.1);
    stutterVolume.setCurrentAndTargetValue(1.0f);
}

void BufferLoopPlayer::releaseResources()
{
    const juce::ScopedLock sl(lock);
    isPlaying = false;
    envelopeState = 0;
    envelopeGain = 0.0f;
    envelopeCounter = 0;
    currentHead = PlayHead{};
    currentHead.wrapWholeBuffer = timestretchEnabled;
    fadingHeads.clear();
    grainCounter = 0;
    currentSlice = -1;
    stutterVolume.setCurrentAndTargetValue(1.0f);
    skipNextSequencerStep = false;
}

void BufferLoopPlayer::resetPlaybackStateUnlocked()
{
    isPlaying = false;
    currentSlice = -1;
    envelopeState = 0;
    envelopeGain = 0.0f;
    envelopeCounter = 0;
    noteReleased = false;

    currentHead = PlayHead{};
    currentHead.wrapWholeBuffer = timestretchEnabled;
    headRateGain = RateGain{};
    fadingHeads.clear();

    // No head reads an alternate buffer any more; hand them all to the release pool.
    collectUnusedAlternates();
    for (auto& entry : alternateBuffers)
        entry.id = -1; // left over only if the pool was full; never matches a head
    nextAlternateBufferId = 1;

    for (auto& cursor : virtualCursors)
        cursor = VirtualCursor{};
    activeCursor = 0;
    cursorCrossfadeActive = false;
    cursorCrossfadeCounter = 0;
    grainCounter = 0;
    timestretchPanSide = false;

    stutterActive = false;
    stutterFinished = false;
    stutterPanSide = false;
    stutterVolume.setCurrentAndTargetValue(1.0f);
}

//==================================================================================================
// Slice map

void BufferLoopPlayer::setSlicePositions(const std::vector<float>& positions)
{
    auto values = positions; // copied before locking
    const juce::ScopedLock sl(lock);

    const int length = bufferLength();
    const double minimumGap =
        (length > 0 && sourceSampleRate > 0.0) ? 0.05 * sourceSampleRate / static_cast<double>(length) : 0.0;
    if (!SliceMap::normalise(values, minimumGap))
        return;

    slicePositions.assign(values.begin(), values.end());
    numSlices = static_cast<int>(slicePositions.size()) - 1;
    if (numSlices <= currentSlice)
        currentSlice = numSlices - 1;
    updateActiveSliceBoundsAfterEdit();
}

void BufferLoopPlayer::resetSlicesEvenly(int count)
{
    const juce::ScopedLock sl(lock);
    numSlices = juce::jmax(1, count);
    slicePositions.resize(static_cast<size_t>(numSlices) + 1);
    for (int i = 0; i <= numSlices; ++i)
        slicePositions[static_cast<size_t>(i)] =
            juce::jlimit(0.0f, 1.0f, static_cast<float>(i) / static_cast<float>(numSlices));
    if (currentSlice >= numSlices)
        currentSlice = numSlices - 1;
    updateActiveSliceBoundsAfterEdit();
}

std::vector<float> BufferLoopPlayer::getSlicePositions() const
{
    const juce::ScopedLock sl(lock);
    return slicePositions;
}

int BufferLoopPlayer::getNumSlices() const
{
    const juce::ScopedLock sl(lock);
    return numSlices;
}

BufferLoopPlayer::SlicePositionInfo BufferLoopPlayer::getCurrentSlicePositionInfo() const
{
    const juce::ScopedLock sl(lock);
    SlicePositionInfo info;
    const int length = bufferLength();
    if (!isPlaying || currentSlice < 0 || currentSlice + 1 >= static_cast<int>(slicePositions.size()) ||
        length <= 0)
        return info;

    const float start = slicePositions[static_cast<size_t>(currentSlice)];
    const float end = slicePositions[static_cast<size_t>(currentSlice) + 1];
    const double width = (end - start) > 1e-6f ? static_cast<double>(end - start) : 1e-6;
    double fraction =
        (currentHead.position / static_cast<double>(length) - static_cast<double>(start)) / width;
    if (!std::isfinite(fraction))
        fraction = 0.0;
    fraction = juce::jlimit(0.0, 1.0, fraction);
    if (currentHead.reverse)
        fraction = 1.0 - fraction;

    info.sliceIndex = currentSlice;
    info.fraction = static_cast<float>(fraction);
    info.valid = true;
    return info;
}

void BufferLoopPlayer::updateActiveSliceBoundsAfterEdit()
{
    const juce::ScopedLock sl(lock);
    if (currentSlice < 0 || currentSlice + 1 >= static_cast<int>(slicePositions.size()))
        return;

    const SliceBounds old = activeSliceBounds;
    const float start = slicePositions[static_cast<size_t>(currentSlice)];
    const float end = slicePositions[static_cast<size_t>(currentSlice) + 1];
    activeSliceBounds = {start, end};

    const int length = bufferLength();
    if (length <= 0)
        return;

    const auto range = sliceRange(start, end, length);
    const auto oldRange = sliceRange(old.start, old.end, length);
    const double lo = range.lo;
    const double last = range.hi - 1;
    const double wholeLast = length - 1;

    if (isPlaying)
    {
        auto& head = currentHead;
        if (head.wrapWholeBuffer)
        {
            head.position = juce::jlimit(0.0, wholeLast, head.position);
        }
        else
        {
            head.sliceStart = start;
            head.sliceEnd = end;
            const bool othersFading = !fadingHeads.empty();
            if (playbackMode == 3)
            {
                if (!head.reverse)
                    head.position = juce::jmax(lo, head.position);
                else
                    head.position = juce::jmin(last, head.position);

                // A head left outside the moved edge bounces there, leaving a fading copy behind.
                const auto bounce = [&](bool nowReverse, double restartAt)
                {
                    auto copy = head;
                    copy.bounced = true;
                    pushFadingHead(copy);
                    head.reverse = nowReverse;
                    head.position = restartAt;
                    head.state = 0;
                    head.fadeCounter = 0;
                    head.bounced = false;
                };
                if (head.reverse && head.position > oldRange.lo && head.position <= lo && !othersFading)
                    bounce(false, lo);
                else if (!head.reverse && head.position >= range.hi && head.position < oldRange.hi &&
                         !othersFading)
                    bounce(true, last);
            }
            else
            {
                const bool outside = head.position < lo || head.position > last;
                if (playbackMode == 0 && outside && !othersFading)
                {
                    pushFadingHead(head);
                    head.position = head.reverse ? last : lo;
                    head.state = 0;
                    head.fadeCounter = 0;
                }
                else
                {
                    head.position = juce::jlimit(lo, last, head.position);
                }
            }
        }
    }

    for (auto& head : fadingHeads)
    {
        if (head.wrapWholeBuffer)
        {
            head.position = juce::jlimit(0.0, wholeLast, head.position);
            continue;
        }
        head.sliceStart = start;
        head.sliceEnd = end;
        if (playbackMode == 3)
            head.position = head.reverse ? juce::jmax(lo, head.position) : juce::jmin(last, head.position);
        else
            head.position = juce::jlimit(lo, last, head.position);
    }

    for (auto& cursor : virtualCursors)
    {
        if (!cursor.active)
            continue;
        cursor.sliceStart = start;
        cursor.sliceEnd = end;
        cursor.position = juce::jlimit(lo, last, cursor.position);
    }
}

//==================================================================================================
// Triggering

void BufferLoopPlayer::applyPan(PlayHead& head, float p) const noexcept
{
    if (p < -1.0f)
    {
        head.pan = -1.0f;
        head.gainLeft = 1.0f;
        head.gainRight = 0.0f;
    }
    else if (p > 1.0f)
    {
        head.pan = 1.0f;
        head.gainLeft = 0.0f;
        head.gainRight = 1.0f;
    }
    else
    {
        head.pan = p;
        if (std::abs(p) < 1e-5f)
        {
            head.gainLeft = 1.0f;
            head.gainRight = 1.0f;
        }
        else
        {
            head.gainLeft = std::sqrt((1.0f - p) * 0.5f);
            head.gainRight = std::sqrt((1.0f + p) * 0.5f);
        }
    }
}

float BufferLoopPlayer::computeBraindancePanForNewHead(bool stutterActiveNow, bool timestretchActiveNow)
{
    const juce::ScopedLock sl(lock);
    const float s = stutterBraindance / 100.0f;
    const float b = timestretchBraindance / 100.0f;

    auto take = [](bool& side, float amount)
    {
        side = !side;
        return side ? amount : -amount;
    };

    if (stutterActiveNow && timestretchActiveNow && s > 0.0f && b > 0.0f)
        return 0.5f * (take(stutterPanSide, s) + take(timestretchPanSide, b));
    if (stutterActiveNow && s > 0.0f)
        return take(stutterPanSide, s);
    if (timestretchActiveNow && b > 0.0f)
        return take(timestretchPanSide, b);
    return 0.0f;
}

void BufferLoopPlayer::resetPanIfBraindanceInactive()
{
    const juce::ScopedLock sl(lock);
    const bool stutterPans = stutterActive && stutterBraindance > 0.0f;
    const bool stretchPans = timestretchEnabled && timestretchBraindance > 0.0f;
    if (!stutterPans && !stretchPans)
    {
        currentHead.pan = 0.0f;
        currentHead.gainLeft = 1.0f;
        currentHead.gainRight = 1.0f;
    }
}

void BufferLoopPlayer::pushFadingHead(const PlayHead& head)
{
    if (head.state == 2)
        return; // a silent head has nothing left to fade

    PlayHead copy = head;
    copy.state = 2;
    copy.fadeCounter = 0;
    if (head.state == 0)
        copy.fadeCounter = juce::jmax(0, getEffectiveCrossfadeSamples(head) - head.fadeCounter);

    if (static_cast<int>(fadingHeads.size()) >= maxFadingHeads)
    {
        size_t mostFaded = 0;
        double highest = -1.0;
        for (size_t i = 0; i < fadingHeads.size(); ++i)
        {
            const double progress = static_cast<double>(fadingHeads[i].fadeCounter) /
                                    static_cast<double>(getEffectiveCrossfadeSamples(fadingHeads[i]));
            if (progress > highest)
            {
                highest = progress;
                mostFaded = i;
            }
        }
        fadingHeads.erase(fadingHeads.begin() + static_cast<std::ptrdiff_t>(mostFaded));
    }
    fadingHeads.push_back(copy);
}

void BufferLoopPlayer::setupCursorForTrigger(float start, float end, bool wasPlaying)
{
    const int length = bufferLength();
    const int other = 1 - activeCursor;
    auto& cursor = virtualCursors[other];
    cursor.sliceStart = start;
    cursor.sliceEnd = end;
    cursor.reverse = reverse;
    cursor.position = reverse ? SliceMap::toSample(end, length) - 1 : SliceMap::toSample(start, length);
    cursor.active = true;
    activeCursor = other;
    cursorCrossfadeActive = wasPlaying;
    cursorCrossfadeCounter = 0;
}

void BufferLoopPlayer::triggerSlice(int sliceIndex, bool forceRestart)
{
    const juce::ScopedLock sl(lock);
    const int length = bufferLength();
    auto clampIndex = [this](int index) { return juce::jlimit(0, juce::jmax(0, numSlices - 1), index); };

    if (stutterActive && !forceRestart)
    {
        const int index = clampIndex(sliceIndex);
        currentSlice = index;
        if (index + 1 < static_cast<int>(slicePositions.size()))
        {
            const float start = slicePositions[static_cast<size_t>(index)];
            const float end = slicePositions[static_cast<size_t>(index) + 1];
            stutterSavedPosition = reverse ? juce::jmax(0, SliceMap::toSample(end, length) - 1)
                                           : SliceMap::toSample(start, length);
        }
        stutterSavedReverse = reverse;
        stutterCountdown = 0.0;
        skipNextSequencerStep = true;
        return;
    }

    if (sequencerEnabled && currentSlice != -1)
        skipNextSequencerStep = true;
    if (length <= 0 || numSlices < 1 || static_cast<int>(slicePositions.size()) < 2)
        return;

    const int index = clampIndex(sliceIndex);
    if (isPlaying && index == currentSlice && !forceRestart)
    {
        envelopeState = 3;
        envelopeCounter = 0;
        currentSlice = -1;
        return;
    }

    const bool wasPlaying = isPlaying;
    if (isPlaying && (currentHead.state == 0 || currentHead.state == 1))
        pushFadingHead(currentHead);

    const float start = slicePositions[static_cast<size_t>(index)];
    const float end = slicePositions[static_cast<size_t>(index) + 1];

    PlayHead head;
    beginFreshHead(head, timestretchEnabled ? 0.0f : start, timestretchEnabled ? 1.0f : end,
                   timestretchEnabled);
    head.crossfadeOverride = stutterActive ? stutterCrossfadeSamples : -1;
    head.bufferId = currentHead.bufferId;
    head.position = reverse ? SliceMap::toSample(end, length) - 1 : SliceMap::toSample(start, length);
    activeSliceBounds = {start, end};

    const bool stretchForPan = stutterActive ? savedTimestretchEnabled : timestretchEnabled;
    applyPan(head, computeBraindancePanForNewHead(stutterActive, stretchForPan));
    currentHead = head;

    if (timestretchEnabled)
        setupCursorForTrigger(start, end, wasPlaying);

    if (!wasPlaying || envelopeState == 3 || envelopeState == 0)
    {
        envelopeState = 1;
        envelopeGain = 0.0f;
        envelopeCounter = 0;
    }

    noteReleased = false;
    currentSlice = index;
    grainCounter = 0;
    isPlaying = true;
}

void BufferLoopPlayer::releaseNote()
{
    const juce::ScopedLock sl(lock);
    if (isPlaying && envelopeState != 0)
    {
        envelopeState = 3;
        envelopeCounter = 0;
        noteReleased = true;
    }
}

void BufferLoopPlayer::beginFreshHead(PlayHead& head, float regionStart, float regionEnd,
                                      bool wrap) const noexcept
{
    head.sliceStart = regionStart;
    head.sliceEnd = regionEnd;
    head.reverse = reverse;
    head.bounced = false;
    head.wrapWholeBuffer = wrap;
    head.state = 0;
    head.fadeCounter = 0;
    head.rateMultiplier = headRateGain.rateMultiplier;
    head.gain = headRateGain.gain;
    head.crossfadeOverride = -1;
}
