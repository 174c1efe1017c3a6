/*
 * Applies settings to a playing voice, starts slices and reports the state. The voice owns the
 * heads, the bank the audio, the stretcher two cursors, and the stutter, sequencer and tape stop
 * their own state; this code keeps them in step. A change that would make the sound jump first
 * pushes a copy of the current head to fade out, then edits the current head and lets it fade in.
 * Methods ending in Locked expect the caller to hold the lock, so public methods take it once and
 * may chain several of them.
 */
#include "engine/BufferLoopPlayer.h"
#include "engine/TempoRange.h"

#include <algorithm>
#include <cmath>

namespace
{
// The finite test comes first because jlimit passes NaN through, every comparison with it being
// false. Infinity also gives the fallback, not the nearer limit.
float finiteClamped(float value, float lo, float hi, float fallback) noexcept
{
    return std::isfinite(value) ? juce::jlimit(lo, hi, value) : fallback;
}

float fadeProgress(const PlayHead& head, int crossfade) noexcept
{
    if (head.state == HeadState::playing)
        return 1.0f;
    // Counter 32 of a 128-sample crossfade gives 0.25. The jmax avoids dividing by zero when the
    // crossfade is 0.
    return juce::jlimit(0.0f, 1.0f,
                        static_cast<float>(head.fadeCounter) / static_cast<float>(juce::jmax(1, crossfade)));
}
} // namespace

BufferLoopPlayer::BufferLoopPlayer() : slices(SliceMap::even(8))
{
    stretcher.prepare(deviceSampleRate);
    stutter.prepare(deviceSampleRate);
    tapeStop.prepare(deviceSampleRate);
    // Gives readers a valid, stopped set of positions before any audio has run.
    publishedPositions.publish(PlayPositions{});
}

void BufferLoopPlayer::prepare(double sampleRate, int maximumBlockSize)
{
    juce::ignoreUnused(maximumBlockSize);
    const ChangeGuard hold(*this);
    deviceSampleRate = sampleRate;
    voice.prepare(sampleRate);
    stretcher.prepare(sampleRate);
    stutter.prepare(sampleRate);
    tapeStop.prepare(sampleRate);
}

void BufferLoopPlayer::releaseResources()
{
    const ChangeGuard hold(*this);
    // Silences the voice but leaves the alternates and the head rate and gain alone, unlike
    // resetPlaybackStateLocked().
    voice.reset(stretcher.isEnabled());
    stretcher.restartGrainCounter();
    stutter.snapVolumeToUnity();
    sequencer.setSkipNextStep(false);
}

void BufferLoopPlayer::resetPlayback()
{
    const ChangeGuard hold(*this);
    resetPlaybackStateLocked();
    sequencer.setSkipNextStep(false);
}

void BufferLoopPlayer::resetPlaybackStateLocked()
{
    // The heads must be reset before the bank forgets its alternates: ids start again at 1, so a
    // head still holding an old id could find a different buffer under it.
    voice.reset(stretcher.isEnabled());
    headRateGain = RateGain{};
    // No head reads an alternate buffer any more.
    bank.forgetAlternates();
    stretcher.reset();
    stutter.reset();
}

//==================================================================================================
// Settings

void BufferLoopPlayer::applyVoiceSettings(const VoiceSettings& s)
{
    const BlockSettingsGuard hold(lock);
    sourceBpm = finiteClamped(s.sourceBpm, TempoRange::minBpm, TempoRange::maxBpm, 120.0f);
    rate = finiteClamped(s.rate, 0.1f, 4.0f, 1.0f);
    // Runs before the new mode is stored, so a direction change is worked out with the mode that
    // is still playing.
    setReverseLocked(s.reverse);

    // Only the even maps that live for the whole program can be installed here: installing one
    // neither allocates nor frees.
    const int evenCount = juce::jmin(s.evenSlices, SliceMap::maxPermanentEvenSlices);
    // Compares counts only: a map that already has this many slices stays, even if its markers are
    // uneven. A count of 0 or less leaves the map alone too.
    if (evenCount > 0 && evenCount != numSlicesLocked())
        installSliceMapLocked(SliceMap::even(evenCount), nullptr);

    voice.setCrossfadeSeconds(s.crossfadeSeconds);
    setPlaybackModeLocked(s.mode);
    stretcher.setStretch(s.stretch);
    setTimestretchEnabledLocked(s.timestretch);
    stretcher.setGrainRate(s.grainRate);
    setTimestretchBraindanceLocked(s.timestretchBraindance);
}

void BufferLoopPlayer::applySequencerAndEffectSettings(const SequencerSettings& s, const EffectSettings& e)
{
    const BlockSettingsGuard hold(lock);
    const int n = numSlicesLocked();
    sequencer.setNumSteps(s.numSteps, n);
    sequencer.setStepDuration(s.stepDuration);
    sequencer.setSwing(s.swing);
    if (s.randomizeOrder)
        sequencer.randomize(n);
    sequencer.setWithReplacement(s.withReplacement);

    if (e.sequencerSwitchedOff)
    {
        // Overrides the timestretch setting that applyVoiceSettings() may have switched on, so
        // call order between the two matters when the sequencer is switched off.
        setTimestretchEnabledLocked(false);
        cancelStutterLocked();
        setStutterRequestedLocked(false);
    }
    else
    {
        setStutterRequestedLocked(e.stutterRequested);
    }
    // A true result means the pan may have lost its source, so the current head is centred unless
    // the stutter or the stretcher still pans.
    if (stutter.setSettings(e.stutter))
        resetPanIfBraindanceInactive();
    tapeStop.setSettings(e.tapeStop);
}

void BufferLoopPlayer::setTargetBpm(float bpm)
{
    const BlockSettingsGuard hold(lock);
    targetBpm = finiteClamped(bpm, TempoRange::minBpm, TempoRange::maxBpm, 120.0f);
}

void BufferLoopPlayer::setStretchedBufferActive(bool active)
{
    const ChangeGuard hold(*this);
    bank.setStretchedActive(active);
}

void BufferLoopPlayer::setReverseLocked(bool shouldReverse)
{
    const int length = bank.mainLength();
    auto& head = voice.current();
    if (shouldReverse != reverse && voice.isPlaying() && head.isSounding() && length >= 1)
    {
        // The fading copy must be taken before the head is edited, or the old direction would be
        // lost and nothing would be left to fade out.
        voice.pushFading(head, bank);
        head.reverse = shouldReverse;
        head.state = HeadState::fadingIn;
        head.fadeCounter = 0;
        const bool oneShot =
            playbackMode == PlaybackMode::oneShotSlice || playbackMode == PlaybackMode::oneShotSample;
        // A one-shot starts over from the end it now plays away from: for samples 0 to 1000,
        // reverse begins at 999 and forward at 0. In the other modes, or during a stutter, the
        // head turns round where it is.
        if (oneShot && !stutter.isActive())
        {
            const auto range = playbackMode == PlaybackMode::oneShotSample
                                   ? SliceMap::SampleRange{0, length}
                                   : SliceMap::sampleRange(head.sliceStart, head.sliceEnd, length);
            head.position = shouldReverse ? range.hi - 1 : range.lo;
        }

        if (stretcher.isEnabled())
        {
            // Works on a copy of the active cursor, so the handover gets the same place and bounds
            // with just the direction turned.
            auto from = stretcher.cursor(stretcher.activeCursor());
            from.reverse = shouldReverse;
            stretcher.handOverTo(from);
        }
    }
    // Stored even when nothing sounds, because beginFreshHead() reads it for the next head.
    reverse = shouldReverse;
}

void BufferLoopPlayer::setPlaybackModeLocked(PlaybackMode newMode)
{
    const int length = bank.mainLength();
    auto& head = voice.current();
    if (newMode != playbackMode && voice.isPlaying() && head.isSounding() && length >= 1)
    {
        // Keeps the old region and position sounding in the fading copy while the current head
        // moves to the new region.
        voice.pushFading(head, bank);
        const int slice = voice.currentSlice();
        // The whole-sample mode spans 0 to 1; other modes take the current slice's bounds. With no
        // valid slice the head keeps the region it had.
        if (newMode == PlaybackMode::oneShotSample)
        {
            head.sliceStart = 0.0f;
            head.sliceEnd = 1.0f;
        }
        else if (slices->hasSlice(slice))
        {
            const auto bounds = slices->bounds(slice);
            head.sliceStart = bounds.start;
            head.sliceEnd = bounds.end;
        }
        const auto range = SliceMap::sampleRange(head.sliceStart, head.sliceEnd, length);
        // hi is exclusive, so with lo 1000 and hi 2000 a position of 2500 becomes 1999. A position
        // that is not finite becomes 0 and is then raised to lo.
        head.position = juce::jlimit(static_cast<double>(range.lo), static_cast<double>(range.hi - 1),
                                     std::isfinite(head.position) ? head.position : 0.0);
        head.wrapWholeBuffer = stretcher.isEnabled();
        head.state = HeadState::fadingIn;
        head.fadeCounter = 0;

        // With timestretch on, the cursor carries the slice position, so it has to follow the
        // head; with it off, a cursor crossfade still under way has no use.
        if (stretcher.isEnabled())
            stretcher.handOverTo({head.position, head.sliceStart, head.sliceEnd, true, head.reverse});
        else
            stretcher.stopCursorCrossfade();
    }
    playbackMode = newMode;
}

void BufferLoopPlayer::setTimestretchEnabled(bool on)
{
    const ChangeGuard hold(*this);
    setTimestretchEnabledLocked(on);
}

void BufferLoopPlayer::setTimestretchEnabledLocked(bool on)
{
    // Block settings call this repeatedly with the same value; returning here keeps the grain
    // counter and pan side from restarting each time.
    if (on == stretcher.isEnabled())
        return;

    auto& head = voice.current();
    // The flag changes before the code below, because resetPanIfBraindanceInactive() asks the
    // stretcher whether it is enabled.
    stretcher.setEnabledFlag(on);
    stretcher.restartGrainCounter();
    stretcher.clearPanSide();
    head.wrapWholeBuffer = on;

    const int length = bank.mainLength();
    const int slice = voice.currentSlice();
    const bool sliceValid = slices->hasSlice(slice);

    if (on)
    {
        if (!voice.isPlaying() || length <= 0)
            return;
        // Without a valid slice, for example after a release set the current slice to -1, the
        // head's own region bounds the cursor.
        const SliceBounds bounds =
            sliceValid ? slices->bounds(slice) : SliceBounds{head.sliceStart, head.sliceEnd};
        stretcher.startFromHead(head.position, bounds.start, bounds.end, head.reverse);
        return;
    }

    resetPanIfBraindanceInactive();
    if (!voice.isPlaying())
        return;
    // From here on the head leaves whole-buffer playback and has to be brought back into its
    // slice.
    stretcher.deactivateAll();
    if (!sliceValid || length <= 0)
        return;

    const auto bounds = slices->bounds(slice);
    const auto range = SliceMap::sampleRange(bounds.start, bounds.end, length);
    const double lo = range.lo;
    // If the slice end maps to sample 500, the last playable one is 499. The outer jmax keeps last
    // from falling below lo in a very short slice, which jlimit requires.
    const double last =
        juce::jmax(lo, static_cast<double>(juce::jmin(SliceMap::toSample(bounds.end, length), length) - 1));
    const double position = std::isfinite(head.position) ? head.position : lo;
    const double clamped = juce::jlimit(lo, last, position);

    // A grain outside the slice would jump back audibly: fade it out and fade in inside the slice.
    if (clamped != position)
        voice.pushFading(head, bank);

    // Written after the push above, so the fading copy keeps the region it was reading.
    head.sliceStart = bounds.start;
    head.sliceEnd = bounds.end;
    voice.setActiveBounds(bounds);
    head.bounced = false;
    // For a slice of 1000 to 1999, a head at 3500 restarts at 1999 with a fade-in; one at 1500
    // plays on with no fade at all.
    if (clamped != position)
    {
        head.position = clamped;
        head.state = HeadState::fadingIn;
        head.fadeCounter = 0;
    }
}

void BufferLoopPlayer::setTimestretchBraindanceLocked(float percent)
{
    if (stretcher.setBraindance(percent))
        resetPanIfBraindanceInactive();
}

void BufferLoopPlayer::advanceVirtualCursor(int cursorIndex, double increment, bool unbounded)
{
    const ChangeGuard hold(*this);
    stretcher.advanceCursor(cursorIndex, increment, unbounded, playbackMode, bank.mainLength());
}

//==================================================================================================
// Triggering

float BufferLoopPlayer::computeBraindancePanForNewHead(bool stutterActiveNow, bool timestretchActiveNow)
{
    // Percentages become fractions of 1. When both effects pan, their values are averaged: 0.4 and
    // -0.2 give 0.1. An effect whose amount is 0 is not asked for a pan, so it does not dilute the
    // other.
    const float s = stutter.settings().braindance / 100.0f;
    const float b = stretcher.braindance() / 100.0f;
    if (stutterActiveNow && timestretchActiveNow && s > 0.0f && b > 0.0f)
        return 0.5f * (stutter.takePan() + stretcher.takePan(b));
    if (stutterActiveNow && s > 0.0f)
        return stutter.takePan();
    if (timestretchActiveNow && b > 0.0f)
        return stretcher.takePan(b);
    return 0.0f;
}

void BufferLoopPlayer::resetPanIfBraindanceInactive() noexcept
{
    const bool stutterPans = stutter.isActive() && stutter.settings().braindance > 0.0f;
    const bool stretchPans = stretcher.isEnabled() && stretcher.braindance() > 0.0f;
    // One effect that still pans is enough to keep the head where it is.
    if (!stutterPans && !stretchPans)
        voice.current().centre();
}

// Fills in what fresh heads share: region, current direction, fade-in from 0, and rate and gain.
// Position, pan and buffer id are left to the caller, and the crossfade override of -1 means none
// until the caller sets one.
void BufferLoopPlayer::beginFreshHead(PlayHead& head, float regionStart, float regionEnd,
                                      bool wrap) const noexcept
{
    head.sliceStart = regionStart;
    head.sliceEnd = regionEnd;
    head.reverse = reverse;
    head.bounced = false;
    head.wrapWholeBuffer = wrap;
    head.state = HeadState::fadingIn;
    head.fadeCounter = 0;
    head.rateMultiplier = headRateGain.rateMultiplier;
    head.gain = headRateGain.gain;
    head.crossfadeOverride = -1;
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
    // Out-of-range indices go to the nearest slice: 12 of 8 slices becomes 7. With no slices this
    // gives 0, which the checks below turn away.
    const int index = juce::jlimit(0, juce::jmax(0, n - 1), sliceIndex);

    if (stutter.isActive() && !forceRestart)
    {
        // Retarget the stutter: the next repeat starts from the new slice, at once.
        voice.setCurrentSlice(index);
        // The saved position is the fallback when the map has no such slice.
        double position = stutter.savedPosition();
        if (slices->hasSlice(index))
        {
            const auto bounds = slices->bounds(index);
            position = reverse ? juce::jmax(0, SliceMap::toSample(bounds.end, length) - 1)
                               : SliceMap::toSample(bounds.start, length);
        }
        stutter.retarget(position, reverse);
        sequencer.setSkipNextStep(true);
        return;
    }

    // A slice triggered by hand while another is current asks the sequencer to skip its next step.
    // This happens before the length check, so it holds even if nothing can play.
    if (sequencer.isEnabled() && voice.currentSlice() != -1)
        sequencer.setSkipNextStep(true);
    if (length <= 0 || n < 1)
        return;

    // Triggering the current slice again acts as a stop. Setting the slice to -1 makes a third
    // trigger fail this test and start it afresh, even while the envelope is still closing.
    if (voice.isPlaying() && index == voice.currentSlice() && !forceRestart)
    {
        voice.releaseEnvelope();
        voice.setCurrentSlice(-1);
        return;
    }

    // Read before setPlaying(true) below, since startCursor() also needs to know whether there was
    // a sound to cross from.
    const bool wasPlaying = voice.isPlaying();
    if (wasPlaying)
        voice.handOverCurrent(bank);

    const auto bounds = slices->bounds(index);
    const bool stretching = stretcher.isEnabled();
    PlayHead head;
    // When stretching, the head may roam the whole buffer and the cursor holds the slice bounds
    // instead; otherwise the head is confined to the slice itself.
    beginFreshHead(head, stretching ? 0.0f : bounds.start, stretching ? 1.0f : bounds.end, stretching);
    head.crossfadeOverride = stutter.isActive() ? stutter.crossfadeSamples() : -1;
    head.bufferId = voice.current().bufferId;
    // A slice from sample 1000 up to 2000 starts at 1000 forward and at 1999 in reverse.
    const double start =
        reverse ? SliceMap::toSample(bounds.end, length) - 1 : SliceMap::toSample(bounds.start, length);
    head.position = start;
    voice.setActiveBounds(bounds);

    // During a stutter the timestretch state saved by the stutter decides the pan, not the
    // stretcher's present one.
    const bool stretchForPan = stutter.isActive() ? stutter.savedTimestretch() : stretching;
    head.setPan(computeBraindancePanForNewHead(stutter.isActive(), stretchForPan));
    // Overwrites the outgoing head, so handOverCurrent() and the copy of its buffer id must come
    // first.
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
    // Once the envelope is silent there is nothing to release. The playing flag is not touched
    // here.
    if (voice.isPlaying() && voice.envelopeState() != EnvelopeState::silent)
        voice.releaseEnvelope();
}

//==================================================================================================
// Snapshot

BufferLoopPlayer::HeadView BufferLoopPlayer::headViewLocked(const PlayHead& head) const noexcept
{
    HeadView v;
    v.head = head;
    // Computed through the voice and the bank because the length can differ between heads; the
    // progress must use the same length as this head's fade.
    v.crossfadeSamples = voice.effectiveCrossfade(head, bank);
    v.fadeProgress = fadeProgress(head, v.crossfadeSamples);
    return v;
}

void BufferLoopPlayer::publishPlayPositionsLocked(bool shown) noexcept
{
    // Remembers what was last shown, which the caller chooses and which need not equal
    // voice.isPlaying().
    publishedPlaying = shown;
    PlayPositions p;
    p.playing = shown;
    p.bufferLength = bank.mainLength();
    p.position = positionInfoLocked();
    p.current = headViewLocked(voice.current());
    p.numFading = voice.fadingCount();
    // Index 0 is the newest fading head; without one, newestFading keeps its default.
    if (p.numFading > 0)
        p.newestFading = headViewLocked(voice.fading(0));
    p.cursors = {stretcher.cursor(0), stretcher.cursor(1)};
    p.activeCursor = stretcher.activeCursor();
    publishedPositions.publish(p);
}

// Copies the whole state under one lock, so its fields belong to the same moment and can be
// compared with one another. The result holds values, so the caller can read it after the lock is
// gone.
BufferLoopPlayer::PlaybackSnapshot BufferLoopPlayer::getPlaybackSnapshot() const
{
    PlaybackSnapshot s;
    const Guard hold(lock);
    s.playing = voice.isPlaying();
    s.currentSlice = voice.currentSlice();
    s.position = positionInfoLocked();
    s.activeSliceBounds = voice.activeBounds();
    s.envelope = voice.envelopeState();
    s.envelopeGain = voice.envelopeGain();

    s.current = headViewLocked(voice.current());
    s.numFading = voice.fadingCount();
    // Entries from numFading upward keep their defaults, so readers must stop at the count.
    for (int i = 0; i < s.numFading; ++i)
        s.fading[static_cast<size_t>(i)] = headViewLocked(voice.fading(i));
    s.cursors = {stretcher.cursor(0), stretcher.cursor(1)};
    s.activeCursor = stretcher.activeCursor();
    s.cursorsCrossfading = stretcher.crossfading();

    s.reverse = reverse;
    s.mode = playbackMode;
    s.timestretch = stretcher.isEnabled();
    s.stretchSpeed = stretcher.speed();
    s.grainSamples = stretcher.grainLength();
    s.crossfadeSamples = voice.crossfadeSamples();
    s.rate = rate;
    s.sourceBpm = sourceBpm;
    s.targetBpm = targetBpm;
    s.headRateGain = headRateGain;

    s.sequencerEnabled = sequencer.isEnabled();
    s.currentStep = sequencer.currentStep();
    s.numSteps = sequencer.numSteps();
    s.usesStepOrder = sequencer.usesOrder();
    s.skipsNextStep = sequencer.skipsNextStep();
    s.samplesToNextStep = sequencer.samplesToNext();
    s.stepDuration = sequencer.stepDurationHalfBeats();
    s.swing = sequencer.swing();

    s.stutterActive = stutter.isActive();
    s.stutterFinished = stutter.isFinished();
    s.stutterRepeats = stutter.repeatsStarted();
    s.stutterVolumeTarget = stutter.volumeTarget();
    s.stutterIntervalSamples = stutter.intervalSamples();
    s.stutterCrossfadeSamples = stutter.crossfadeSamples();
    s.stutterSettings = stutter.settings();
    s.timestretchBraindance = stretcher.braindance();

    s.tapeSpeed = tapeStop.speed();
    s.tapeGain = tapeStop.gain();
    s.tapeStopped = tapeStop.isStopped();
    s.tapeStopSettings = tapeStop.settings();

    s.bufferLength = bank.mainLength();
    s.sourceSampleRate = bank.sourceRate();
    s.alternateBuffers = bank.alternateCount();
    // As with the fading heads, ids past alternateBuffers are not filled in.
    for (int i = 0; i < s.alternateBuffers; ++i)
        s.alternateIds[static_cast<size_t>(i)] = bank.alternateId(i);
    s.stretchedBufferActive = bank.stretchedActive();
    return s;
}
