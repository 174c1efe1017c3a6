/*
 * Applies settings and slice map edits to a player that may be sounding. Public methods take the
 * lock and pass the work to helpers ending in Locked, which rely on it being held. A change that
 * would make the current head jump first hands that head to the voice's fading heads, then alters
 * it and fades it in from zero, keeping the stretcher's cursors in step. Slice edits build their
 * immutable map before locking and meet in installSliceMapLocked(), which swaps the map, disposes
 * of the old one and refits the current slice, head and cursors.
 */
#include "engine/BufferLoopPlayer.h"
#include "engine/TempoRange.h"

#include <cmath>

namespace
{
// NaN and infinities take the fallback instead of a limit: an infinite rate becomes 1.0, not 4.0.
// The test comes first because NaN fails both comparisons in jlimit and would pass through it.
float finiteClamped(float value, float lo, float hi, float fallback) noexcept
{
    return std::isfinite(value) ? juce::jlimit(lo, hi, value) : fallback;
}
} // namespace

// Starts with a real map of eight slices because every ChangeGuard dereferences `slices` when it
// publishes, even before any audio is loaded.
BufferLoopPlayer::BufferLoopPlayer() : slices(SliceMap::even(8))
{
    stretcher.prepare(deviceSampleRate);
    stutter.prepare(deviceSampleRate);
    tapeStop.prepare(deviceSampleRate);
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
    voice.reset(stretcher.isEnabled());
    stretcher.restartGrainCounter();
    stutter.snapVolumeToUnity();
    sequencer.setSkipNextStep(false);
}

//==================================================================================================
// Settings

void BufferLoopPlayer::applyVoiceSettings(const VoiceSettings& s)
{
    const BlockSettingsGuard hold(lock);
    sourceBpm = finiteClamped(s.sourceBpm, TempoRange::minBpm, TempoRange::maxBpm, 120.0f);
    rate = finiteClamped(s.rate, 0.1f, 4.0f, 1.0f);
    // The order matters: direction and mode changes hand over cursors according to the stretch
    // state still in force, which is updated further down. The even map goes in between, so a mode
    // change takes its bounds from the new slices.
    setReverseLocked(s.reverse);

    // Only the even maps that live for the whole program can be installed here: installing one
    // neither allocates nor frees.
    const int evenCount = juce::jmin(s.evenSlices, SliceMap::maxPermanentEvenSlices);
    // Zero or less leaves the map alone, and so does a count that already matches: asking for 8
    // keeps a hand-edited map of eight uneven slices. The null list marks the audio thread's way
    // of disposing of the old map.
    if (evenCount > 0 && evenCount != numSlicesLocked())
        installSliceMapLocked(SliceMap::even(evenCount), nullptr);

    voice.setCrossfadeSeconds(s.crossfadeSeconds);
    setPlaybackModeLocked(s.mode);
    stretcher.setStretch(s.stretch);
    setTimestretchEnabledLocked(s.timestretch);
    stretcher.setGrainRate(s.grainRate);
    if (stretcher.setBraindance(s.timestretchBraindance))
        resetPanIfBraindanceInactive();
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

    // Switching the sequencer off ends stretch and stutter together, and the stutter request in
    // these settings is ignored. The stretch stays off only until applyVoiceSettings() next
    // applies its own flag.
    if (e.sequencerSwitchedOff)
    {
        setTimestretchEnabledLocked(false);
        stutter.cancel(stutterScene());
        stutter.setRequested(false, stutterScene());
    }
    else
    {
        stutter.setRequested(e.stutterRequested, stutterScene());
    }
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

// With nothing sounding, only the flag changes. Otherwise the old direction fades out while the
// same head fades in reversed.
void BufferLoopPlayer::setReverseLocked(bool shouldReverse)
{
    const int length = bank.mainLength();
    auto& head = voice.current();
    if (shouldReverse != reverse && voice.isPlaying() && head.isSounding() && length >= 1)
    {
        // Must precede the edits below: the outgoing sound needs the head's old direction and
        // position.
        voice.pushFading(head, bank);
        head.reverse = shouldReverse;
        head.state = HeadState::fadingIn;
        head.fadeCounter = 0;
        const bool oneShot =
            playbackMode == PlaybackMode::oneShotSlice || playbackMode == PlaybackMode::oneShotSample;
        // A one-shot starts again from the end where its new direction begins: in whole-sample
        // mode with 1000 samples, reverse starts at 999 and forward at 0. Looping playback and an
        // active stutter turn round on the spot.
        if (oneShot && !stutter.isActive())
        {
            const auto range = playbackMode == PlaybackMode::oneShotSample
                                   ? SliceMap::SampleRange{0, length}
                                   : SliceMap::sampleRange(head.sliceStart, head.sliceEnd, length);
            head.position = shouldReverse ? range.hi - 1 : range.lo;
        }

        if (stretcher.isEnabled())
        {
            // Works on a copy of the active cursor, so the new one differs only in direction and
            // the stretcher can hand over from the old.
            auto from = stretcher.cursor(stretcher.activeCursor());
            from.reverse = shouldReverse;
            stretcher.handOverTo(from);
        }
    }
    reverse = shouldReverse;
}

// Refits a sounding head to the bounds of the new mode behind a crossfade. If the current slice is
// not in the map, the head keeps the bounds it had.
void BufferLoopPlayer::setPlaybackModeLocked(PlaybackMode newMode)
{
    const int length = bank.mainLength();
    auto& head = voice.current();
    if (newMode != playbackMode && voice.isPlaying() && head.isSounding() && length >= 1)
    {
        voice.pushFading(head, bank);
        const int slice = voice.currentSlice();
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
        // `range.hi` is exclusive, so the last valid position is one below it: with a range of 250
        // to 500, a head at 700 lands on 499. A position that is not finite counts as 0 and then
        // moves up to `range.lo`.
        head.position = juce::jlimit(static_cast<double>(range.lo), static_cast<double>(range.hi - 1),
                                     std::isfinite(head.position) ? head.position : 0.0);
        head.wrapWholeBuffer = stretcher.isEnabled();
        head.state = HeadState::fadingIn;
        head.fadeCounter = 0;

        if (stretcher.isEnabled())
            stretcher.handOverTo({head.position, head.sliceStart, head.sliceEnd, true, head.reverse});
        else
            stretcher.stopCursorCrossfade();
    }
    playbackMode = newMode;
}

void BufferLoopPlayer::setTimestretchEnabledLocked(bool on)
{
    // The settings arrive before every block, so an unchanged flag has to leave here; otherwise
    // the grain counter would restart each time.
    if (on == stretcher.isEnabled())
        return;

    auto& head = voice.current();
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
        // The cursor takes over at the head's position. Bounds come from the map where possible,
        // so edits count, and from the head when its slice is gone.
        const SliceBounds bounds =
            sliceValid ? slices->bounds(slice) : SliceBounds{head.sliceStart, head.sliceEnd};
        stretcher.startFromHead(head.position, bounds.start, bounds.end, head.reverse);
        return;
    }

    resetPanIfBraindanceInactive();
    if (!voice.isPlaying())
        return;
    stretcher.deactivateAll();
    if (!sliceValid || length <= 0)
        return;

    const auto bounds = slices->bounds(slice);
    const auto range = SliceMap::sampleRange(bounds.start, bounds.end, length);
    const double lo = range.lo;
    // Raised to `lo` so that the limits below stay in order for an empty slice: with both ends at
    // sample 250, the last sample would come out as 249.
    const double last =
        juce::jmax(lo, static_cast<double>(juce::jmin(SliceMap::toSample(bounds.end, length), length) - 1));
    const double position = std::isfinite(head.position) ? head.position : lo;
    const double clamped = juce::jlimit(lo, last, position);

    // A grain outside the slice would jump back audibly: fade it out and fade in inside the slice.
    if (clamped != position)
        voice.pushFading(head, bank);

    // Set only after the fading push above, so that the outgoing sound keeps its old bounds. A
    // head already inside the slice plays on without a fade.
    head.sliceStart = bounds.start;
    head.sliceEnd = bounds.end;
    voice.setActiveBounds(bounds);
    head.bounced = false;
    if (clamped != position)
    {
        head.position = clamped;
        head.state = HeadState::fadingIn;
        head.fadeCounter = 0;
    }
}

//==================================================================================================
// Slice map edits (any thread). The new map is made before locking.

void BufferLoopPlayer::setSlicePositions(const std::vector<float>& positions)
{
    // The thinning depends on the buffer, so the map is made for the buffer seen before locking
    // and made again in the rare case that a swap came in between.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        // Only compared later, never dereferenced, since the buffer may be gone once the lock is
        // released.
        const juce::AudioBuffer<float>* seenBuffer = nullptr;
        double minimumGap = 0.0;
        {
            const ChangeGuard hold(*this);
            seenBuffer = bank.mainBuffer().get();
            const int length = bank.mainLength();
            const double sourceRate = bank.sourceRate();
            // The gap is 50 ms as a fraction of the buffer: at 44100 Hz, 2205 samples of 88200
            // give 0.025. An empty buffer leaves it at 0.
            if (length > 0 && sourceRate > 0.0)
                minimumGap = 0.05 * sourceRate / static_cast<double>(length);
        }

        // A fresh copy for each attempt, because normalising changes the values and the map then
        // takes them.
        auto values = positions;
        if (!SliceMap::normalise(values, minimumGap))
            return;
        auto map = SliceMap::fromPositions(std::move(values));
        // Declared before the guard so that it is destroyed after it: the old map is let go once
        // the lock is free.
        auto released = BufferBank::makeReleaseList();

        const ChangeGuard hold(*this);
        // Three attempts may start over; the fourth installs its map whatever has changed, so the
        // loop always ends.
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
        // Holding this reference keeps the map alive, so the pointer comparison below cannot
        // mistake a new map at a reused address for the old one.
        const auto seen = getSliceMap();
        auto values = seen->positions();
        const int count = static_cast<int>(values.size());
        if (index < 0 || index >= count)
            return;
        const auto i = static_cast<size_t>(index);
        const float low = index > 0 ? values[i - 1] : 0.0f;
        const float high = index + 1 < count ? values[i + 1] : 1.0f;
        // A slice start stops at its neighbours: in 0, 0.25, 0.5, moving the middle one to 0.7
        // gives 0.5. The inner maximum keeps the limits in order even if the neighbours are not.
        values[i] = juce::jlimit(low, juce::jmax(low, high), position);
        auto map = SliceMap::fromPositions(std::move(values));
        auto released = BufferBank::makeReleaseList();

        const ChangeGuard hold(*this);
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
    // An empty map would turn the current slice into -1 when it is lowered to the last one, and a
    // null map would be dereferenced.
    if (map == nullptr || map->numSlices() < 1)
        return;
    auto released = BufferBank::makeReleaseList();
    const ChangeGuard hold(*this);
    installSliceMapLocked(std::move(map), &released);
}

// With a list, the old map leaves through it and is freed by the caller after unlocking. Without
// one, a permanent map is simply dropped, as that frees nothing, and any other is parked in the
// bank's release pool.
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
        // The count still differs from the requested one, so the next applyVoiceSettings() with
        // the same request tries again.
        return;
    }

    const int n = numSlicesLocked();
    // Going from 16 slices to 8 while slice 12 plays makes slice 7 current. This comes before the
    // bounds update, which looks the current slice up in the new map.
    if (n <= voice.currentSlice())
        voice.setCurrentSlice(n - 1);
    updateActiveSliceBoundsAfterEdit();
}

SliceMap::Shared BufferLoopPlayer::getSliceMap() const
{
    const Guard hold(lock);
    // Copying the pointer is all that needs the lock: maps are immutable, so the caller can read
    // its map freely while others are installed.
    return slices;
}

void BufferLoopPlayer::updateActiveSliceBoundsAfterEdit()
{
    const int slice = voice.currentSlice();
    if (!slices->hasSlice(slice))
        return;
    const auto bounds = slices->bounds(slice);
    voice.followEditedBounds(bounds, playbackMode, bank);
    const int length = bank.mainLength();
    if (length <= 0)
        return;
    const auto range = SliceMap::sampleRange(bounds.start, bounds.end, length);
    // The upper sample limit is inclusive here, hence one less than `range.hi`. An empty buffer
    // has returned by now, as it has no sample to clamp to.
    stretcher.clampActiveCursors(bounds.start, bounds.end, range.lo, range.hi - 1.0);
}
