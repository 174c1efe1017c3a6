#include "engine/BufferLoopPlayer.h"

#include "engine/SliceMap.h"

#include <algorithm>
#include <cmath>

// Buffers are immutable and shared: installing audio moves pointers under the lock, and whatever the
// player lets go of is destroyed by the caller after unlocking (message thread) or parked in the
// release pool (audio thread).

std::vector<BufferLoopPlayer::SharedBuffer> BufferLoopPlayer::makeReleaseList()
{
    std::vector<SharedBuffer> list;
    list.reserve(BufferReleasePool::capacity + maxAlternateBuffers + 4);
    return list;
}

bool BufferLoopPlayer::bufferIdInUse(int id) const noexcept
{
    if (currentHead.bufferId == id)
        return true;
    for (const auto& head : fadingHeads)
        if (head.bufferId == id)
            return true;
    return false;
}

void BufferLoopPlayer::collectUnusedAlternates() noexcept
{
    for (size_t i = 0; i < alternateBuffers.size();)
    {
        auto& entry = alternateBuffers[i];
        if (!bufferIdInUse(entry.id) && releasePool.add(entry.buffer))
            alternateBuffers.erase(alternateBuffers.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

void BufferLoopPlayer::drainReleasePool(std::vector<SharedBuffer>& toRelease)
{
    std::array<SharedBuffer, BufferReleasePool::capacity> drained;
    const int count = releasePool.size();
    releasePool.moveAllInto(drained);
    for (int i = 0; i < count; ++i)
        toRelease.push_back(std::move(drained[static_cast<size_t>(i)]));
}

void BufferLoopPlayer::makeRoomForAlternate(std::vector<SharedBuffer>& toRelease)
{
    collectUnusedAlternates();
    drainReleasePool(toRelease);
    if (static_cast<int>(alternateBuffers.size()) < maxAlternateBuffers)
        return;

    // Too many swaps within one fade: the oldest retired audio goes, with the heads still reading it.
    auto oldest =
        std::find_if(alternateBuffers.begin(), alternateBuffers.end(),
                     [this](const AlternateBufferEntry& e) { return e.id != currentHead.bufferId; });
    if (oldest == alternateBuffers.end())
        return;
    const int id = oldest->id;
    fadingHeads.erase(std::remove_if(fadingHeads.begin(), fadingHeads.end(),
                                     [id](const PlayHead& h) { return h.bufferId == id; }),
                      fadingHeads.end());
    toRelease.push_back(std::move(oldest->buffer));
    alternateBuffers.erase(oldest);
}

int BufferLoopPlayer::retireMainBuffer(std::vector<SharedBuffer>& toRelease)
{
    makeRoomForAlternate(toRelease);
    const int id = nextAlternateBufferId++;
    if (buffer->getNumSamples() <= 0)
    {
        toRelease.push_back(std::move(buffer));
        return 0;
    }
    AlternateBufferEntry entry;
    entry.buffer = std::move(buffer);
    entry.sampleRate = sourceSampleRate;
    entry.id = id;
    alternateBuffers.push_back(std::move(entry));
    return id;
}

void BufferLoopPlayer::smoothSwapToNewBuffer(const juce::AudioBuffer<float>& newAudio,
                                             const SliceInfo& sliceInfo, int sliceIndex, float fraction)
{
    smoothSwapToNewBuffer(std::make_shared<const juce::AudioBuffer<float>>(newAudio), sliceInfo, sliceIndex,
                          fraction);
}

void BufferLoopPlayer::smoothSwapToNewBuffer(SharedBuffer newAudio, const SliceInfo& sliceInfo,
                                             int sliceIndex, float fraction)
{
    if (newAudio == nullptr)
        newAudio = std::make_shared<const juce::AudioBuffer<float>>();

    // Everything that may allocate happens before the lock.
    std::vector<float> positions = sliceInfo.positions;
    SliceMap::makeSafe(positions);
    const bool replaceSlices = positions.size() >= 2;
    if (replaceSlices)
        positions.reserve(std::max<size_t>(reservedSliceEntries, positions.size()));
    auto toRelease = makeReleaseList();

    const juce::ScopedLock sl(lock);
    const double oldRate = sourceSampleRate;
    const RateGain pushedRateGain{currentHead.rateMultiplier, currentHead.gain};

    const int retiredId = retireMainBuffer(toRelease);
    buffer = newAudio;
    if (!stretchedBufferActive)
    {
        toRelease.push_back(std::move(originalBuffer));
        originalBuffer = newAudio;
    }
    stretchedBufferActive = false;

    if (sliceInfo.sampleRate > 0.0 && std::isfinite(sliceInfo.sampleRate))
        sourceSampleRate = sliceInfo.sampleRate;
    if (replaceSlices)
    {
        std::swap(slicePositions, positions); // the old map is freed after unlocking
        numSlices = static_cast<int>(slicePositions.size()) - 1;
    }

    const int length = bufferLength();
    if (length <= 0)
    {
        resetPlaybackStateUnlocked();
        drainReleasePool(toRelease);
        return;
    }

    const int index = juce::jlimit(0, juce::jmax(0, numSlices - 1), sliceIndex);
    const float start = slicePositions[static_cast<size_t>(index)];
    const float end = slicePositions[static_cast<size_t>(index) + 1];
    const double width = juce::jmax(static_cast<double>(end) - static_cast<double>(start), 1e-6);
    const double where =
        std::isfinite(fraction) ? juce::jlimit(0.0, 1.0, static_cast<double>(fraction)) : 0.0;

    if (retiredId != 0)
    {
        // Old heads go on reading the old audio at its own speed.
        const double speedFix = oldRate > 0.0 ? oldRate / sourceSampleRate : 1.0;
        auto moveOnto = [retiredId, speedFix](PlayHead& head)
        {
            head.bufferId = retiredId;
            head.rateMultiplier = static_cast<float>(head.rateMultiplier * speedFix);
        };
        if (currentHead.bufferId == 0)
            moveOnto(currentHead);
        for (auto& head : fadingHeads)
            if (head.bufferId == 0)
                moveOnto(head);
    }

    pushFadingHead(currentHead);

    auto& head = currentHead;
    beginFreshHead(head, start, end, timestretchEnabled);
    head.position = static_cast<double>(length) * (static_cast<double>(start) + width * where);
    head.bufferId = 0;
    head.rateMultiplier = pushedRateGain.rateMultiplier;
    head.gain = pushedRateGain.gain;
    applyPan(head, head.pan);

    currentSlice = index;
    activeSliceBounds = {start, end};
    isPlaying = true;
    grainCounter = 0;
    cursorCrossfadeActive = false;
    cursorCrossfadeCounter = 0;
    for (auto& cursor : virtualCursors)
        cursor = VirtualCursor{};
    activeCursor = 0;
    timestretchPanSide = false;
}

void BufferLoopPlayer::restoreProcedure(SharedBuffer incoming, std::vector<SharedBuffer>& toRelease)
{
    const double oldLength = bufferLength();
    const double oldPosition = currentHead.position;

    const int retiredId = retireMainBuffer(toRelease);
    buffer = std::move(incoming);
    if (retiredId != 0)
    {
        if (currentHead.bufferId == 0)
            currentHead.bufferId = retiredId;
        for (auto& head : fadingHeads)
            if (head.bufferId == 0)
                head.bufferId = retiredId;
    }

    pushFadingHead(currentHead);

    const int newLength = bufferLength();
    auto& head = currentHead; // pan and channel gains stay
    beginFreshHead(head, activeSliceBounds.start, activeSliceBounds.end, timestretchEnabled);
    head.bufferId = 0;
    double position = oldLength > 0.0 ? oldPosition / oldLength * newLength : 0.0;
    if (!std::isfinite(position))
        position = 0.0;
    head.position = juce::jlimit(0.0, static_cast<double>(juce::jmax(0, newLength - 1)), position);
    grainCounter = 0;
}

void BufferLoopPlayer::restoreOriginalBuffer()
{
    auto toRelease = makeReleaseList();
    const juce::ScopedLock sl(lock);
    if (originalBuffer->getNumSamples() <= 0)
        return;

    if (bufferLength() > 0 && isPlaying)
    {
        restoreProcedure(originalBuffer, toRelease);
    }
    else
    {
        toRelease.push_back(std::move(buffer));
        buffer = originalBuffer;
    }
}

void BufferLoopPlayer::installRenderedBuffer(SharedBuffer render)
{
    if (render == nullptr || render->getNumSamples() <= 0)
        return;

    auto toRelease = makeReleaseList();
    const juce::ScopedLock sl(lock);
    if (bufferLength() > 0 && isPlaying)
    {
        restoreProcedure(std::move(render), toRelease);
    }
    else
    {
        toRelease.push_back(std::move(buffer));
        buffer = std::move(render);
    }
}

void BufferLoopPlayer::installBuffer(SharedBuffer audio, double sampleRate)
{
    if (audio == nullptr)
        audio = std::make_shared<const juce::AudioBuffer<float>>();

    auto toRelease = makeReleaseList();
    const juce::ScopedLock sl(lock);
    toRelease.push_back(std::move(buffer));
    buffer = audio;
    if (!stretchedBufferActive)
    {
        toRelease.push_back(std::move(originalBuffer));
        originalBuffer = audio;
    }
    if (sampleRate > 0.0 && std::isfinite(sampleRate))
        sourceSampleRate = sampleRate;
    stretchedBufferActive = false;
    resetPlaybackStateUnlocked();
    drainReleasePool(toRelease);
}

void BufferLoopPlayer::setOriginalBuffer(SharedBuffer audio)
{
    if (audio == nullptr)
        audio = std::make_shared<const juce::AudioBuffer<float>>();
    SharedBuffer previous;
    const juce::ScopedLock sl(lock);
    previous = std::move(originalBuffer);
    originalBuffer = std::move(audio);
}

BufferLoopPlayer::SharedBuffer BufferLoopPlayer::getBuffer() const
{
    const juce::ScopedLock sl(lock);
    return buffer;
}

BufferLoopPlayer::SharedBuffer BufferLoopPlayer::getOriginalBuffer() const
{
    const juce::ScopedLock sl(lock);
    return originalBuffer;
}

int BufferLoopPlayer::getBufferLength() const
{
    const juce::ScopedLock sl(lock);
    return bufferLength();
}

void BufferLoopPlayer::releaseRetiredBuffers()
{
    std::array<SharedBuffer, BufferReleasePool::capacity> released;
    const juce::ScopedLock sl(lock);
    collectUnusedAlternates();
    releasePool.moveAllInto(released);
    // `released` is destroyed after the lock is left (declared before it).
}
