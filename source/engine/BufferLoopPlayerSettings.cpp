/*
 * Stores playback settings, clamped to their ranges, for the renderer to use. A change of
 * direction or mode also acts on the sounding head: the old head is pushed out to fade, the
 * current one is altered in place and its fade starts from zero. With time-stretch on, the second
 * virtual cursor takes over in the same way. The new setting is stored last, since the comparison
 * needs the old one.
 */
#include "engine/BufferLoopPlayer.h"

#include <cmath>

// Settings the processor writes every block. Direction and mode changes while a slice sounds are
// crossfades, like every other change of play head.

void BufferLoopPlayer::updateCrossfadeSamples()
{
    const juce::ScopedLock sl(lock);
    // Without a valid device rate the earlier lengths stay, raised to at least 1.
    if (!(deviceSampleRate > 0.0))
    {
        crossfadeSamples = juce::jmax(1, crossfadeSamples);
        grainSamples = juce::jmax(1, grainSamples);
        return;
    }
    // 0.03 seconds at 48000 Hz give 1440 samples. Zero seconds still give 1, so a fade always has
    // a length.
    crossfadeSamples =
        juce::jmax(1, juce::roundToInt(static_cast<double>(crossfadeSeconds) * deviceSampleRate));
    grainSamples = juce::jmax(1, juce::roundToInt(0.001 * static_cast<double>(grainMs) * deviceSampleRate));
}

void BufferLoopPlayer::setRate(float newRate)
{
    const juce::ScopedLock sl(lock);
    // Tested before clamping, because NaN fails every comparison and would pass through jlimit
    // unchanged.
    rate = std::isfinite(newRate) ? juce::jlimit(0.1f, 4.0f, newRate) : 1.0f;
}

void BufferLoopPlayer::setCrossfadeSeconds(float seconds)
{
    const juce::ScopedLock sl(lock);
    crossfadeSeconds = std::isfinite(seconds) ? juce::jlimit(0.0f, 5.0f, seconds) : 0.03f;
    updateCrossfadeSamples();
}

void BufferLoopPlayer::setSourceBpm(float bpm)
{
    const juce::ScopedLock sl(lock);
    sourceBpm = std::isfinite(bpm) ? juce::jlimit(20.0f, 300.0f, bpm) : 120.0f;
}

void BufferLoopPlayer::setTargetBpm(float bpm)
{
    const juce::ScopedLock sl(lock);
    targetBpm = std::isfinite(bpm) ? juce::jlimit(20.0f, 300.0f, bpm) : 120.0f;
}

void BufferLoopPlayer::setStretchedBufferActive(bool active)
{
    const juce::ScopedLock sl(lock);
    stretchedBufferActive = active;
}

// The choice list is ordered differently from the mode numbers used in playback, so an index must
// go through here before it reaches setPlaybackMode.
int BufferLoopPlayer::playbackModeFromChoiceIndex(int choiceIndex) noexcept
{
    switch (choiceIndex)
    {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 0;
        case 3:
            return 3;
        default:
            return 0;
    }
}

void BufferLoopPlayer::setReverse(bool shouldReverse)
{
    const juce::ScopedLock sl(lock);
    const int length = bufferLength();
    if (shouldReverse != reverse && isPlaying && (currentHead.state == 0 || currentHead.state == 1) &&
        length >= 1)
    {
        pushFadingHead(currentHead);
        auto& head = currentHead;
        head.reverse = shouldReverse;
        head.state = 0;
        head.fadeCounter = 0;
        // In modes 1 and 2 the head jumps to the end it now starts from: a range of 250 to 500
        // gives 499 in reverse and 250 forwards. In the other modes, or during a stutter, it turns
        // round where it is.
        if ((playbackMode == 1 || playbackMode == 2) && !stutterActive)
        {
            const auto range =
                playbackMode == 2 ? ReadRange{0, length} : sliceRange(head.sliceStart, head.sliceEnd, length);
            head.position = shouldReverse ? range.hi - 1 : range.lo;
        }

        if (timestretchEnabled)
        {
            const int other = 1 - activeCursor;
            // Copies the running cursor, so the grains turn round at the place they have reached.
            // activeCursor may change only after this copy.
            virtualCursors[other] = virtualCursors[activeCursor];
            virtualCursors[other].active = true;
            virtualCursors[other].reverse = shouldReverse;
            cursorCrossfadeActive = true;
            cursorCrossfadeCounter = 0;
            activeCursor = other;
        }
    }
    reverse = shouldReverse;
}

void BufferLoopPlayer::setPlaybackMode(int mode)
{
    const juce::ScopedLock sl(lock);
    if (mode < 0 || mode > 3)
        mode = 0;
    const int length = bufferLength();
    if (mode != playbackMode && isPlaying && (currentHead.state == 0 || currentHead.state == 1) &&
        length >= 1)
    {
        pushFadingHead(currentHead);
        auto& head = currentHead;
        // Mode 2 plays the whole buffer; the others return to the current slice, or keep the
        // head's bounds if there is none.
        if (mode == 2)
        {
            head.sliceStart = 0.0f;
            head.sliceEnd = 1.0f;
        }
        else if (currentSlice >= 0 && currentSlice + 1 < static_cast<int>(slicePositions.size()))
        {
            head.sliceStart = slicePositions[static_cast<size_t>(currentSlice)];
            head.sliceEnd = slicePositions[static_cast<size_t>(currentSlice) + 1];
        }
        const auto range = sliceRange(head.sliceStart, head.sliceEnd, length);
        // The head keeps its place where it can: in a range of 250 to 500, position 300 stays and
        // 700 becomes 499.
        head.position = juce::jlimit(static_cast<double>(range.lo), static_cast<double>(range.hi - 1),
                                     std::isfinite(head.position) ? head.position : 0.0);
        head.wrapWholeBuffer = timestretchEnabled;
        head.state = 0;
        head.fadeCounter = 0;

        if (timestretchEnabled)
        {
            const int other = 1 - activeCursor;
            auto& cursor = virtualCursors[other];
            // The cursor takes the clamped position from the head, so that grains and head go on
            // from the same place.
            cursor.position = head.position;
            cursor.sliceStart = head.sliceStart;
            cursor.sliceEnd = head.sliceEnd;
            cursor.reverse = head.reverse;
            cursor.active = true;
            cursorCrossfadeActive = true;
            cursorCrossfadeCounter = 0;
            activeCursor = other;
        }
        else
        {
            cursorCrossfadeActive = false;
            cursorCrossfadeCounter = 0;
        }
    }
    playbackMode = mode;
}
