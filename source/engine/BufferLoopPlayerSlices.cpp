/*
 * Replaces the slice map and fits a sounding voice to the edited slice. Setters build the new map
 * outside the lock and install it under the lock; those that derive it from state seen earlier
 * compare that state again and start over if it changed. installSliceMapLocked swaps the pointer,
 * corrects the current slice and lets updateActiveSliceBoundsAfterEdit move or crossfade the head.
 * Readers share ownership of the map, so one they hold outlives later edits.
 */
#include "engine/BufferLoopPlayer.h"

#include <algorithm>
#include <cmath>

// The slice map: edits and reads from any thread, and how an edit moves the heads into the new
// bounds.

void BufferLoopPlayer::setSlicePositions(const std::vector<float>& positions)
{
    // The thinning depends on the buffer, so the map is made for the buffer seen before locking
    // and made again in the rare case that a swap came in between.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const juce::AudioBuffer<float>* seenBuffer = nullptr;
        double minimumGap = 0.0;
        {
            const ChangeGuard hold(*this);
            // Kept for comparison only and not dereferenced, since the buffer may be gone by the
            // second lock.
            seenBuffer = bank.mainBuffer().get();
            const int length = bank.mainLength();
            const double sourceRate = bank.sourceRate();
            // The gap is 0.05 seconds as a fraction of the buffer: 0.05 * 48000 / 96000 = 0.025.
            // Without audio or a source rate it stays 0.
            if (length > 0 && sourceRate > 0.0)
                minimumGap = 0.05 * sourceRate / static_cast<double>(length);
        }

        auto values = positions;
        // A list that cannot be normalised leaves the present map in place.
        if (!SliceMap::normalise(values, minimumGap))
            return;
        auto map = SliceMap::fromPositions(std::move(values));
        auto released = BufferBank::makeReleaseList();

        const ChangeGuard hold(*this);
        // The fourth attempt installs whatever it has, so steady swapping cannot keep the loop
        // going.
        if (bank.mainBuffer().get() != seenBuffer && attempt < 3)
            continue;
        installSliceMapLocked(std::move(map), &released);
        return;
    }
}

void BufferLoopPlayer::moveSlicePosition(int index, float position)
{
    if (!std::isfinite(position))
        return;
    // Made from the map seen before locking; made again if another edit came in between.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const auto seen = getSliceMap();
        auto values = seen->positions();
        const int count = static_cast<int>(values.size());
        if (index < 0 || index >= count)
            return;
        const auto i = static_cast<size_t>(index);
        // A boundary stops at its neighbours, and the outer ones at 0 and 1. In 0, 0.4, 0.7, 1,
        // moving index 1 to 0.9 yields 0.7. Touching a neighbour is allowed, so a slice can end up
        // with no width.
        const float low = index > 0 ? values[i - 1] : 0.0f;
        const float high = index + 1 < count ? values[i + 1] : 1.0f;
        values[i] = juce::jlimit(low, juce::jmax(low, high), position);
        auto map = SliceMap::fromPositions(std::move(values));
        auto released = BufferBank::makeReleaseList();

        const ChangeGuard hold(*this);
        // Comparing pointers is enough: `seen` keeps its map alive, so no newer map can have the
        // same address.
        if (slices != seen && attempt < 3)
            continue;
        installSliceMapLocked(std::move(map), &released);
        return;
    }
}

void BufferLoopPlayer::resetSlicesEvenly(int count)
{
    auto map = SliceMap::even(count);
    auto released = BufferBank::makeReleaseList();
    const ChangeGuard hold(*this);
    installSliceMapLocked(std::move(map), &released);
}

void BufferLoopPlayer::installSliceMap(SliceMap::Shared map)
{
    if (map == nullptr || map->numSlices() < 1)
        return;
    auto released = BufferBank::makeReleaseList();
    const ChangeGuard hold(*this);
    installSliceMapLocked(std::move(map), &released);
}

// Needs the lock held and a map that is not null. With a release list the old map is destroyed by
// the caller after unlocking; a null list is for the audio thread, where the old map must be
// permanent or find room in the pool.
void BufferLoopPlayer::installSliceMapLocked(SliceMap::Shared map, ReleaseList* released)
{
    auto previous = std::move(slices);
    slices = std::move(map);
    if (released != nullptr)
        released->push_back(std::move(previous));
    else if (!previous->isPermanent() && !bank.park(previous))
    {
        // The audio thread may not free it and the pool is full: keep the old map for now.
        slices = std::move(previous);
        return;
    }

    // Slice 7 becomes 3 when four slices remain. A current slice of -1 passes through unchanged.
    const int n = numSlicesLocked();
    if (n <= voice.currentSlice())
        voice.setCurrentSlice(n - 1);
    updateActiveSliceBoundsAfterEdit();
}

std::vector<float> BufferLoopPlayer::getSlicePositions() const
{
    return getSliceMap()->positions();
}

SliceMap::Shared BufferLoopPlayer::getSliceMap() const
{
    const Guard hold(lock);
    return slices;
}

int BufferLoopPlayer::getNumSlices() const
{
    const Guard hold(lock);
    return numSlicesLocked();
}

BufferLoopPlayer::SlicePositionInfo BufferLoopPlayer::getCurrentSlicePositionInfo() const
{
    const Guard hold(lock);
    return positionInfoLocked();
}

// Gives the head's progress through its slice in the direction of play. `valid` is set only at the
// end, so the early return hands back an untouched info.
BufferLoopPlayer::SlicePositionInfo BufferLoopPlayer::positionInfoLocked() const noexcept
{
    SlicePositionInfo info;
    const int length = bank.mainLength();
    const int slice = voice.currentSlice();
    if (!voice.isPlaying() || !slices->hasSlice(slice) || length <= 0)
        return info;

    const auto bounds = slices->bounds(slice);
    const double width =
        (bounds.end - bounds.start) > 1e-6f ? static_cast<double>(bounds.end - bounds.start) : 1e-6;
    const auto& head = voice.current();
    // With 48000 samples, a slice from 0.5 to 0.75 and the head at 27000: (0.5625 - 0.5) / 0.25 =
    // 0.25. A reversed head reports 0.75 instead.
    double fraction =
        (head.position / static_cast<double>(length) - static_cast<double>(bounds.start)) / width;
    if (!std::isfinite(fraction))
        fraction = 0.0;
    fraction = juce::jlimit(0.0, 1.0, fraction);
    if (head.reverse)
        fraction = 1.0 - fraction;

    info.sliceIndex = slice;
    info.fraction = static_cast<float>(fraction);
    info.valid = true;
    return info;
}

double BufferLoopPlayer::getCurrentSliceMilliseconds() const
{
    const Guard hold(lock);
    const auto info = positionInfoLocked();
    const double sourceRate = bank.sourceRate();
    if (!info.valid || !slices->hasSlice(info.sliceIndex) || !(sourceRate > 0.0))
        return -1.0;
    const auto bounds = slices->bounds(info.sliceIndex);
    const double width = std::max(static_cast<double>(bounds.end - bounds.start), 0.000001);
    // A quarter of 96000 samples at 48000 Hz is 0.25 * 96000 / 48000 * 1000 = 500 ms.
    return width * bank.mainLength() / sourceRate * 1000.0;
}

// Runs with the lock held, after the new map is in `slices` and while the voice still has the
// bounds from before the edit.
void BufferLoopPlayer::updateActiveSliceBoundsAfterEdit()
{
    const int slice = voice.currentSlice();
    if (!slices->hasSlice(slice))
        return;

    // Read before setActiveBounds overwrites it; the bounce test below needs to know where the
    // edges used to be.
    const SliceBounds old = voice.activeBounds();
    const auto bounds = slices->bounds(slice);
    voice.setActiveBounds(bounds);

    const int length = bank.mainLength();
    if (length <= 0)
        return;

    const auto range = SliceMap::sampleRange(bounds.start, bounds.end, length);
    const auto oldRange = SliceMap::sampleRange(old.start, old.end, length);
    const double lo = range.lo;
    // `hi` is one past the slice's end, so the last sample that may be played is hi - 1.
    const double last = range.hi - 1;
    const double wholeLast = length - 1;
    const bool pingPong = playbackMode == PlaybackMode::pingPong;

    if (voice.isPlaying())
    {
        auto& head = voice.current();
        // Such a head is not held by slice edges, so it keeps its own bounds and only has to stay
        // inside the buffer.
        if (head.wrapWholeBuffer)
        {
            head.position = juce::jlimit(0.0, wholeLast, head.position);
        }
        else
        {
            head.sliceStart = bounds.start;
            head.sliceEnd = bounds.end;
            // Sampled before this edit pushes anything. While an earlier fade runs, no further one
            // is started; otherwise dragging an edge could add a fading head with each small move.
            const bool othersFading = voice.fadingCount() > 0;
            if (pingPong)
            {
                // Only the edge behind the head pushes it along. The edge it is travelling towards
                // is left to the bounce.
                if (!head.reverse)
                    head.position = juce::jmax(lo, head.position);
                else
                    head.position = juce::jmin(last, head.position);

                // A head left outside the moved edge bounces there, leaving a fading copy behind.
                const auto bounce = [&](bool nowReverse, double restartAt)
                {
                    auto copy = head;
                    copy.bounced = true;
                    voice.pushFading(copy, bank);
                    head.reverse = nowReverse;
                    head.position = restartAt;
                    head.state = HeadState::fadingIn;
                    head.fadeCounter = 0;
                    head.bounced = false;
                };
                // Both tests ask whether the edit itself moved the edge past the head. A reversed
                // head at 1200 with the start moved from 1000 to 1500 lies between the two, so it
                // turns forward at 1500.
                if (head.reverse && head.position > oldRange.lo && head.position <= lo && !othersFading)
                    bounce(false, lo);
                else if (!head.reverse && head.position >= range.hi && head.position < oldRange.hi &&
                         !othersFading)
                    bounce(true, last);
            }
            else
            {
                const bool outside = head.position < lo || head.position > last;
                // A looping head left outside re-enters where its direction begins, at `lo` or
                // when reversed at `last`, and fades in over its old self. In the other modes, or
                // during another fade, it is just clamped.
                if (playbackMode == PlaybackMode::looping && outside && !othersFading)
                {
                    voice.pushFading(head, bank);
                    head.position = head.reverse ? last : lo;
                    head.state = HeadState::fadingIn;
                    head.fadeCounter = 0;
                }
                else
                {
                    head.position = juce::jlimit(lo, last, head.position);
                }
            }
        }
    }

    // A fading head plays on across the whole buffer (a loop wrap or a bounce leaves it past the
    // slice's edge) and its fade keeps the length it began with: pulling it into the new bounds
    // would be a jump in its audio. It only has to stay inside the buffer it reads.
    voice.forEachFading(
        [&](PlayHead& head)
        {
            if (const auto* source = bank.find(head.bufferId);
                source != nullptr && source->getNumSamples() > 0)
                head.position =
                    juce::jlimit(0.0, static_cast<double>(source->getNumSamples() - 1), head.position);
        });

    // The stretcher's cursors follow the edit too, even when the voice is idle, and get the bounds
    // both as fractions and as samples.
    stretcher.clampActiveCursors(bounds.start, bounds.end, lo, last);
}
