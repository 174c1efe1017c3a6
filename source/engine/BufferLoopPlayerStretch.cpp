/*
 * Holds the stretch settings and moves the cursors. A grainStep call counts as one output sample:
 * it moves the active cursor, lets an outgoing one finish its crossfade, and at the end of a grain
 * period replaces currentHead with a grain at the cursor. When moveCursor meets the edge of its
 * range, the other cursor takes over or this one stops, depending on the mode. The setters and
 * advanceVirtualCursor take the lock; moveCursor and grainStep do not take it themselves.
 */
#include "engine/BufferLoopPlayer.h"

#include "engine/SliceMap.h"

#include <cmath>

// Granular time-stretch: a virtual cursor crosses the slice at the stretched speed and every grain
// length a new head starts at the cursor, crossfading with the previous grain.

void BufferLoopPlayer::setTimestretchEnabled(bool on)
{
    const juce::ScopedLock sl(lock);
    if (on == timestretchEnabled)
        return;

    timestretchEnabled = on;
    grainCounter = 0;
    timestretchPanSide = false;
    currentHead.wrapWholeBuffer = on;

    const int length = bufferLength();
    // Positions are boundaries, so slice i needs entry i + 1 too: five positions make slices 0 to
    // 3.
    const bool sliceValid = currentSlice >= 0 && currentSlice + 1 < static_cast<int>(slicePositions.size());

    if (on)
    {
        if (!isPlaying || length <= 0)
            return;
        const int other = 1 - activeCursor;
        auto& cursor = virtualCursors[other];
        // Starting at the head's own place lets stretched playback go on from what is being heard,
        // without a cursor crossfade.
        cursor.position = currentHead.position;
        cursor.reverse = currentHead.reverse;
        cursor.sliceStart =
            sliceValid ? slicePositions[static_cast<size_t>(currentSlice)] : currentHead.sliceStart;
        cursor.sliceEnd =
            sliceValid ? slicePositions[static_cast<size_t>(currentSlice) + 1] : currentHead.sliceEnd;
        cursor.active = true;
        virtualCursors[activeCursor].active = false;
        activeCursor = other;
        cursorCrossfadeActive = false;
        cursorCrossfadeCounter = 0;
        return;
    }

    resetPanIfBraindanceInactive();
    if (!isPlaying)
        return;
    for (auto& cursor : virtualCursors)
        cursor.active = false;
    cursorCrossfadeActive = false;
    cursorCrossfadeCounter = 0;
    if (!sliceValid || length <= 0)
        return;

    const float start = slicePositions[static_cast<size_t>(currentSlice)];
    const float end = slicePositions[static_cast<size_t>(currentSlice) + 1];
    const auto range = sliceRange(start, end, length);
    const double lo = range.lo;
    // The end is exclusive, hence the - 1; jmax keeps last from falling below lo in a very short
    // slice.
    const double last =
        juce::jmax(lo, static_cast<double>(juce::jmin(SliceMap::toSample(end, length), length) - 1));
    const double position = std::isfinite(currentHead.position) ? currentHead.position : lo;
    const double clamped = juce::jlimit(lo, last, position);

    // A grain outside the slice would jump back audibly: fade it out and fade in inside the slice.
    if (clamped != position)
        pushFadingHead(currentHead);

    auto& head = currentHead;
    head.sliceStart = start;
    head.sliceEnd = end;
    activeSliceBounds = {start, end};
    head.bounced = false;
    // A head already inside the slice keeps its position and fade state and plays on unbroken.
    if (clamped != position)
    {
        head.position = clamped;
        head.state = 0;
        head.fadeCounter = 0;
    }
}

void BufferLoopPlayer::advanceVirtualCursor(int cursorIndex, double increment, bool unbounded)
{
    const juce::ScopedLock sl(lock);
    moveCursor(cursorIndex, increment, unbounded);
}

void BufferLoopPlayer::moveCursor(int cursorIndex, double increment, bool unbounded)
{
    if (cursorIndex < 0 || cursorIndex > 1)
        return;
    const int n = bufferLength();
    if (n < 1)
        return;

    auto& cursor = virtualCursors[cursorIndex];
    const int otherIndex = 1 - cursorIndex;
    auto& other = virtualCursors[otherIndex];
    const auto range = (unbounded || playbackMode == 2) ? ReadRange{0, n}
                                                        : sliceRange(cursor.sliceStart, cursor.sliceEnd, n);
    const double lo = range.lo;
    const double hi = range.hi;

    if (!std::isfinite(cursor.position))
        cursor.position = lo;
    cursor.position += cursor.reverse ? -increment : increment;

    const bool pastEnd = !cursor.reverse && cursor.position >= hi;
    const bool pastStart = cursor.reverse && cursor.position < lo;
    if (pastEnd || pastStart)
    {
        // The other cursor gets the same slice and takes the lead. This one keeps its active flag,
        // so that grainStep moves it until the crossfade ends.
        auto handOver = [&](bool reversed, double position)
        {
            other.sliceStart = cursor.sliceStart;
            other.sliceEnd = cursor.sliceEnd;
            other.position = position;
            other.reverse = reversed;
            other.active = true;
            activeCursor = otherIndex;
            cursorCrossfadeActive = true;
            cursorCrossfadeCounter = 0;
        };

        switch (playbackMode)
        {
            // Clearing the flag is what ends the grains: grainStep starts none from an inactive
            // cursor.
            case 1:
            case 2:
                cursor.active = false;
                cursor.position = pastEnd ? hi - 1.0 : lo;
                break;
            case 3:
                // For a range from 1000 to 2000, a forward cursor reaching 2000 goes on backward
                // from 1999 in mode 3 and forward from 1000 in the default case. During a
                // crossfade no second hand-over starts, as the other cursor is still in use.
                if (!cursorCrossfadeActive)
                    handOver(pastEnd, pastEnd ? hi - 1.0 : lo);
                break;
            default:
                if (!cursorCrossfadeActive)
                    handOver(pastStart, pastEnd ? lo : hi - 1.0);
                break;
        }
    }

    cursor.position = juce::jlimit(0.0, static_cast<double>(n - 1), cursor.position);
}

void BufferLoopPlayer::grainStep(double grainIncrement)
{
    if (virtualCursors[activeCursor].active)
        moveCursor(activeCursor, grainIncrement, false);

    if (cursorCrossfadeActive)
    {
        const int other = 1 - activeCursor;
        // Unbounded, because the outgoing cursor has just crossed the slice edge and would count
        // as past it again.
        if (virtualCursors[other].active)
            moveCursor(other, grainIncrement, true);
        if (++cursorCrossfadeCounter >= getEffectiveCrossfadeSamples(currentHead))
        {
            cursorCrossfadeActive = false;
            virtualCursors[other].active = false;
            cursorCrossfadeCounter = 0;
        }
    }

    // The grain period equals the crossfade length: at 441 samples, the 441st call starts a grain.
    if (++grainCounter < juce::jmax(1, getEffectiveCrossfadeSamples(currentHead)))
        return;
    grainCounter = 0;

    const auto& cursor = virtualCursors[activeCursor];
    if (!isPlaying || !cursor.active || bufferLength() <= 0)
        return;

    // The old head is pushed before currentHead is overwritten, so it can fade out under the new
    // grain.
    pushFadingHead(currentHead);
    PlayHead grain;
    grain.position = cursor.position;
    grain.reverse = cursor.reverse;
    grain.sliceStart = 0.0f;
    grain.sliceEnd = 1.0f;
    grain.wrapWholeBuffer = true;
    grain.bounced = false;
    grain.state = 0;
    grain.fadeCounter = 0;
    grain.crossfadeOverride = grainSamples;
    grain.rateMultiplier = 1.0f;
    grain.gain = 1.0f;
    grain.bufferId = 0;
    applyPan(grain, computeBraindancePanForNewHead(false, true));
    currentHead = grain;
}

void BufferLoopPlayer::setStretch(float stretch)
{
    const juce::ScopedLock sl(lock);
    // A stretch of 4 gives 0.25; above 1000 the floor of 0.001 keeps the cursor moving.
    stretchSpeed = (std::isfinite(stretch) && stretch > 1.0f) ? juce::jmax(0.001f, 1.0f / stretch) : 1.0f;
}

void BufferLoopPlayer::setGrainRate(float grainsPerSecond)
{
    const juce::ScopedLock sl(lock);
    // 20 grains per second give 50 ms. One or fewer, or a value that is not finite, gives 1000 ms;
    // above 1000 the length stays at 1 ms.
    grainMs = (std::isfinite(grainsPerSecond) && grainsPerSecond > 1.0f)
                  ? juce::jmax(1.0f, 1000.0f / grainsPerSecond)
                  : 1000.0f;
    updateCrossfadeSamples();
}

void BufferLoopPlayer::setTimestretchBraindance(float percent)
{
    const juce::ScopedLock sl(lock);
    if (!std::isfinite(percent) || percent <= 0.0f)
    {
        timestretchBraindance = 0.0f;
        timestretchPanSide = false;
        resetPanIfBraindanceInactive();
        return;
    }
    timestretchBraindance = juce::jmin(100.0f, percent);
}
