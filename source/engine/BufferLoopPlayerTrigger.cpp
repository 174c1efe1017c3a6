/*
 * Starts slices on request and reports where the voice is in them. A trigger has one of three
 * outcomes: a running stutter is retargeted, the sounding slice triggered again is released, or
 * the current head is handed over and a new one takes its place. forceRestart rules out the first
 * two. triggerSliceLocked expects the lock, which triggerSlice takes for it.
 */
#include "engine/BufferLoopPlayer.h"

#include <algorithm>
#include <cmath>

// Triggering slices (from notes, keys, clicks and the stutter's repeats) and where the voice is in
// them.

float BufferLoopPlayer::computeBraindancePanForNewHead(bool stutterActiveNow, bool timestretchActiveNow)
{
    // Both depths are percentages, so 50 becomes 0.5; a depth of 0 takes that source out of the
    // choice.
    const float s = stutter.settings().braindance / 100.0f;
    const float b = stretcher.braindance() / 100.0f;
    // With both effects at work each supplies a pan and the two are averaged: 0.8 and -0.4 give
    // 0.2.
    if (stutterActiveNow && timestretchActiveNow && s > 0.0f && b > 0.0f)
        return 0.5f * (stutter.takePan() + stretcher.takePan(b));
    if (stutterActiveNow && s > 0.0f)
        return stutter.takePan();
    if (timestretchActiveNow && b > 0.0f)
        return stretcher.takePan(b);
    return 0.0f;
}

void BufferLoopPlayer::triggerSlice(int sliceIndex, bool forceRestart)
{
    const ChangeGuard hold(*this);
    triggerSliceLocked(sliceIndex, forceRestart);
}

void BufferLoopPlayer::triggerSliceLocked(int sliceIndex, bool forceRestart)
{
    const int length = bank.mainLength();
    const int n = numSlicesLocked();
    const int index = juce::jlimit(0, juce::jmax(0, n - 1), sliceIndex);

    if (stutter.isActive() && !forceRestart)
    {
        // Retarget the stutter: the next repeat starts from the new slice, at once.
        voice.setCurrentSlice(index);
        // The stutter's own position serves as the fallback if the map has no such slice.
        double position = stutter.savedPosition();
        if (slices->hasSlice(index))
        {
            // Reversed playback enters at the slice's last sample: an end of 0.5 in 48000 samples
            // gives 24000 - 1 = 23999, and never less than 0.
            const auto bounds = slices->bounds(index);
            position = reverse ? juce::jmax(0, SliceMap::toSample(bounds.end, length) - 1)
                               : SliceMap::toSample(bounds.start, length);
        }
        stutter.retarget(position, reverse);
        sequencer.setSkipNextStep(true);
        return;
    }

    if (sequencer.isEnabled() && voice.currentSlice() != -1)
        sequencer.setSkipNextStep(true);
    if (length <= 0 || n < 1)
        return;

    // A second trigger of the sounding slice works as a note-off. Setting the slice to -1 makes
    // the next trigger start it afresh, although the voice still counts as playing during the
    // release.
    if (voice.isPlaying() && index == voice.currentSlice() && !forceRestart)
    {
        voice.releaseEnvelope();
        voice.setCurrentSlice(-1);
        return;
    }

    const bool wasPlaying = voice.isPlaying();
    // Must happen before voice.current() is overwritten below, or the sounding head would be lost
    // without a fade.
    if (wasPlaying)
        voice.handOverCurrent(bank);

    const auto bounds = slices->bounds(index);
    const bool stretching = stretcher.isEnabled();
    PlayHead head;
    // When stretching, the head spans the whole buffer and the slice's bounds go to the
    // stretcher's cursor instead.
    head.begin(stretching ? 0.0f : bounds.start, stretching ? 1.0f : bounds.end, reverse, stretching,
               headRateGain);
    head.crossfadeOverride = stutter.isActive() ? stutter.crossfadeSamples() : -1;
    head.bufferId = voice.current().bufferId;
    const double start =
        reverse ? SliceMap::toSample(bounds.end, length) - 1 : SliceMap::toSample(bounds.start, length);
    head.position = start;
    voice.setActiveBounds(bounds);

    // During a stutter, the time-stretch state it saved decides about the pan, not the present
    // switch.
    const bool stretchForPan = stutter.isActive() ? stutter.savedTimestretch() : stretching;
    head.setPan(computeBraindancePanForNewHead(stutter.isActive(), stretchForPan));
    voice.current() = head;

    if (stretching)
        stretcher.startCursor(start, bounds.start, bounds.end, reverse, wasPlaying);

    voice.openEnvelopeIfClosing();
    voice.setCurrentSlice(index);
    stretcher.restartGrainCounter();
    voice.setPlaying(true);
}

void BufferLoopPlayer::releaseNote()
{
    const ChangeGuard hold(*this);
    // Unlike the second trigger of a slice, this keeps the current slice, so its position can
    // still be read during the release.
    if (voice.isPlaying() && voice.envelopeState() != EnvelopeState::silent)
        voice.releaseEnvelope();
}

//==================================================================================================
// Reads

std::vector<float> BufferLoopPlayer::getSlicePositions() const
{
    return getSliceMap()->positions();
}

int BufferLoopPlayer::getNumSlices() const
{
    const Guard hold(lock);
    return numSlicesLocked();
}

BufferLoopPlayer::SlicePositionInfo BufferLoopPlayer::getCurrentSlicePositionInfo() const
{
    const Guard hold(lock);
    return voice.positionInfo(*slices, bank.mainLength());
}

double BufferLoopPlayer::getCurrentSliceMilliseconds() const
{
    const Guard hold(lock);
    const auto info = voice.positionInfo(*slices, bank.mainLength());
    const double sourceRate = bank.sourceRate();
    // -1 stands for no answer. The negated comparison also turns away a NaN rate.
    if (!info.valid || !slices->hasSlice(info.sliceIndex) || !(sourceRate > 0.0))
        return -1.0;
    const auto bounds = slices->bounds(info.sliceIndex);
    const double width = std::max(static_cast<double>(bounds.end - bounds.start), 0.000001);
    return width * bank.mainLength() / sourceRate * 1000.0;
}
