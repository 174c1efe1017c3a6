/*
 * Moves the tape speed and gain along exponential curves and runs the stutter, which restarts the
 * current slice from one saved position while level and pitch move from start to end values.
 * handleStutterStartAndEnd() saves the head's state and works out the timing, so it has to run
 * before handleStutterRepeat(), which counts down and fires the repeats. Ending or cancelling puts
 * the saved rate, gain and time-stretch mode back. The setters lock and limit their input, whereas
 * the handlers take no lock themselves although they change the same state.
 */
#include "engine/BufferLoopPlayer.h"

#include "engine/SliceMap.h"

#include <cmath>

//==================================================================================================
// Tape stop: one-pole speed and gain curves, advanced once per rendered range.

void BufferLoopPlayer::advanceTapeStop(int numSamples)
{
    const double sr = deviceSampleRate;
    const double n = numSamples;
    const float target = tapeStopEngaged ? 0.0f : 1.0f;
    // Time constant in samples: 300 ms at 44100 Hz gives 13230.
    const double tau = static_cast<double>(tapeStopEngaged ? tapeStopOnMs : tapeStopOffMs) * sr / 1000.0;

    // The exponential form makes the curve independent of how a block is split. With a time
    // constant of 13230, a range of 512 samples covers about 3.9 percent of the remaining
    // distance.
    if (tau > 0.0)
        tapeSpeed += static_cast<float>((1.0 - std::exp(-n / tau)) * (target - tapeSpeed));
    else
        tapeSpeed = target;
    tapeSpeed = juce::jlimit(0.0f, 1.0f, tapeSpeed);

    bool stopped;
    if (tapeStopEngaged)
    {
        // The curve only approaches zero, so it is snapped there. From full speed that takes about
        // 6.9 time constants, roughly 2 seconds at 300 ms.
        stopped = tapeSpeed <= 0.001f;
        if (stopped)
            tapeSpeed = 0.0f;
    }
    else
    {
        if (tapeSpeed >= 0.999f)
            tapeSpeed = 1.0f;
        // While spinning up, the tape still counts as stopped until the speed has left the bottom
        // of the curve, so the gain does not rise before there is movement.
        stopped = tapeSpeed <= 0.001f;
    }

    // The gain has its own fixed time constant of 0.2 seconds, whatever the stop times are.
    const float gainStep = static_cast<float>(1.0 - std::exp(-n / (0.2 * sr)));
    if (stopped)
    {
        // Saved only on entering the stop. Later ranges would store a gain that is already fading,
        // and the recovery would aim too low.
        if (!tapeStopped)
            tapeSavedGain = tapeGain;
        tapeStopped = true;
        tapeGain += gainStep * (0.0f - tapeGain);
    }
    else
    {
        tapeStopped = false;
        tapeGain += gainStep * (tapeSavedGain - tapeGain);
    }
    tapeGain = juce::jlimit(0.0f, 1.0f, tapeGain);
}

void BufferLoopPlayer::setTapeStopEngaged(bool engaged)
{
    const juce::ScopedLock sl(lock);
    // Only the target changes. The curve goes on from the present speed, so reversing a stop
    // halfway causes no jump.
    tapeStopEngaged = engaged;
}

void BufferLoopPlayer::setTapeStopTimes(float onMs, float offMs)
{
    const juce::ScopedLock sl(lock);
    tapeStopOnMs = std::isfinite(onMs) ? juce::jlimit(10.0f, 4000.0f, onMs) : 300.0f;
    tapeStopOffMs = std::isfinite(offMs) ? juce::jlimit(10.0f, 4000.0f, offMs) : 300.0f;
}

//==================================================================================================
// Stutter

void BufferLoopPlayer::restoreHeadsAfterStutter()
{
    headRateGain = stutterSavedRateGain;
    currentHead.rateMultiplier = stutterSavedRateGain.rateMultiplier;
    currentHead.gain = stutterSavedRateGain.gain;

    // Heads keep the fade length they started with: fading heads are left alone, and a head still
    // fading in keeps its place on the curve when its length changes back to the default.
    if (currentHead.state == 0 && currentHead.crossfadeOverride >= 0)
    {
        // Measured while the override is still set, then again without it. A counter of 100 in a
        // fade of 441 samples becomes 300 in one of 1323, the same fraction of the way.
        const double before = getEffectiveCrossfadeSamples(currentHead);
        currentHead.crossfadeOverride = -1;
        const double after = getEffectiveCrossfadeSamples(currentHead);
        currentHead.fadeCounter = static_cast<int>(std::lround(currentHead.fadeCounter * after / before));
    }
    currentHead.crossfadeOverride = -1;
}

// Call only for a stutter that has started: it writes back the values saved at its start, which
// would otherwise be stale.
void BufferLoopPlayer::endStutter()
{
    stutterActive = false;
    stutterPanSide = false;
    timestretchEnabled = savedTimestretchEnabled;
    resetPanIfBraindanceInactive();
    restoreHeadsAfterStutter();
}

void BufferLoopPlayer::handleStutterStartAndEnd()
{
    if (!stutterRequested)
    {
        if (stutterActive)
            endStutter();
        // Letting go of the request clears the finished mark, which is what allows the next
        // request to start.
        stutterFinished = false;
        stutterVolume.setTargetValue(1.0f);
        return;
    }

    // A request still held after its last repeat does not start a second stutter.
    if (stutterActive || stutterFinished)
        return;

    stutterPanSide = false;
    stutterRepeatCount = 0;
    // Every repeat returns to this position, not to the start of the slice.
    stutterSavedPosition = currentHead.position;
    stutterSavedRateGain = {currentHead.rateMultiplier, currentHead.gain};
    savedTimestretchEnabled = timestretchEnabled;
    timestretchEnabled = false;
    stutterSavedReverse = currentHead.reverse;

    const int n = bufferLength();
    // At least one sample, even when both slice edges round to the same place.
    const int sliceLength = juce::jmax(1, SliceMap::toSample(currentHead.sliceEnd, n) -
                                              SliceMap::toSample(currentHead.sliceStart, n));
    // 30 ms at 44100 Hz gives 1323 samples, cut to the slice length when the slice is shorter.
    stutterCrossfadeSamples = juce::jmin(
        static_cast<int>(0.001 * static_cast<double>(stutterXfadeMs) * deviceSampleRate), sliceLength);
    const double beatSeconds = targetBpm > 0.0f ? 60.0 / static_cast<double>(targetBpm) : 0.5;
    const double repeatsPerBeat = stutterRate > 0.0f ? static_cast<double>(stutterRate) : 4.0;
    // 120 BPM with 4 repeats per beat gives 0.125 seconds, or 5512.5 samples at 44100 Hz. The
    // value is fixed here, so later tempo or rate changes wait for the next stutter.
    stutterIntervalSamples = beatSeconds / repeatsPerBeat * deviceSampleRate;
    stutterActive = true;
    stutterCountdown = 0.0;
}

void BufferLoopPlayer::handleStutterRepeat()
{
    // The interval is in samples and each call takes one off, so this has to run once per sample.
    // The first repeat ignores the countdown and fires at once.
    stutterCountdown -= 1.0;
    if (stutterCountdown > 0.0 && stutterRepeatCount > 0)
        return;

    if (stutterRepeatCount < stutterTimes)
    {
        // Five repeats give 0, 0.25, 0.5, 0.75 and 1. A single repeat uses the start values, which
        // also avoids dividing by zero.
        const float x = stutterTimes < 2
                            ? 0.0f
                            : static_cast<float>(stutterRepeatCount) / static_cast<float>(stutterTimes - 1);
        const float levelDb = stutterVolStartDb + (stutterVolEndDb - stutterVolStartDb) * x;
        const float semitones = stutterPitchStart + (stutterPitchEnd - stutterPitchStart) * x;
        stutterVolume.setTargetValue(juce::Decibels::decibelsToGain(levelDb, -1000.0f));

        if (currentSlice >= 0)
        {
            // The trigger comes first because it restarts the head; the saved place, direction and
            // pitch are then written over what it set.
            triggerSlice(currentSlice, true);
            currentHead.wrapWholeBuffer = false;
            currentHead.position = stutterSavedPosition;
            currentHead.reverse = stutterSavedReverse;
            // 12 semitones give 2 and -12 give 0.5. This replaces the head's rate multiplier,
            // while the level change goes through stutterVolume and leaves the head's gain as
            // saved.
            currentHead.rateMultiplier = std::pow(2.0f, semitones / 12.0f);
            currentHead.gain = stutterSavedRateGain.gain;
            ++stutterRepeatCount;
            stutterCountdown = stutterIntervalSamples;
        }
        else
        {
            stutterActive = false;
            stutterPanSide = false;
            resetPanIfBraindanceInactive();
            stutterVolume.setTargetValue(1.0f);
        }
        return;
    }

    // Reached once the last repeat has had its full interval. The mark stays until the request is
    // dropped.
    stutterFinished = true;
    stutterActive = false;
    stutterPanSide = false;
    resetPanIfBraindanceInactive();
    stutterVolume.setTargetValue(1.0f);
    restoreHeadsAfterStutter();
    stutterCrossfadeSamples = 0;
    timestretchEnabled = savedTimestretchEnabled;
}

void BufferLoopPlayer::cancelStutter()
{
    const juce::ScopedLock sl(lock);
    if (stutterActive || stutterFinished)
    {
        stutterActive = false;
        stutterFinished = false;
        stutterPanSide = false;
        timestretchEnabled = savedTimestretchEnabled;
        resetPanIfBraindanceInactive();
        // Jumps to full volume at once, where the other endings set a target and let the volume
        // ramp.
        stutterVolume.setCurrentAndTargetValue(1.0f);
        restoreHeadsAfterStutter();
        stutterCrossfadeSamples = 0;
    }
    if (stutterRequested)
    {
        // The request has to go too: with the finished mark cleared, handleStutterStartAndEnd()
        // would start a new stutter.
        stutterRequested = false;
        stutterPanSide = false;
        stutterActive = false;
        resetPanIfBraindanceInactive();
    }
}

bool BufferLoopPlayer::isStutterActive() const
{
    const juce::ScopedLock sl(lock);
    return stutterActive;
}

void BufferLoopPlayer::setStutterRequested(bool requested)
{
    const juce::ScopedLock sl(lock);
    // Only the change from on to off acts here. Switching on is merely recorded, and the stutter
    // starts in handleStutterStartAndEnd().
    const bool wasRequested = stutterRequested;
    stutterRequested = requested;
    if (wasRequested && !requested)
    {
        // End it properly here: once stutterActive is clear the block would no longer restore the
        // saved rate, gain and time-stretch mode, and the last repeat would keep the stutter's pitch.
        if (stutterActive)
            endStutter();
        stutterPanSide = false;
        resetPanIfBraindanceInactive();
    }
}

void BufferLoopPlayer::setStutterTimes(int times)
{
    const juce::ScopedLock sl(lock);
    // Read at every repeat, so a change also affects a stutter that is under way.
    stutterTimes = juce::jlimit(1, 64, times);
}

void BufferLoopPlayer::setStutterRate(float repeatsPerBeat)
{
    const juce::ScopedLock sl(lock);
    // The lowest rate, 0.25, means one repeat every four beats.
    stutterRate = std::isfinite(repeatsPerBeat) ? juce::jlimit(0.25f, 32.0f, repeatsPerBeat) : 4.0f;
}

void BufferLoopPlayer::setStutterVolumes(float startDb, float endDb)
{
    const juce::ScopedLock sl(lock);
    stutterVolStartDb = std::isfinite(startDb) ? juce::jlimit(-60.0f, 6.0f, startDb) : 0.0f;
    stutterVolEndDb = std::isfinite(endDb) ? juce::jlimit(-60.0f, 6.0f, endDb) : 0.0f;
}

void BufferLoopPlayer::setStutterPitches(float startSemitones, float endSemitones)
{
    const juce::ScopedLock sl(lock);
    stutterPitchStart = std::isfinite(startSemitones) ? juce::jlimit(-24.0f, 24.0f, startSemitones) : 0.0f;
    stutterPitchEnd = std::isfinite(endSemitones) ? juce::jlimit(-24.0f, 24.0f, endSemitones) : 0.0f;
}

void BufferLoopPlayer::setStutterXfadeMs(float ms)
{
    const juce::ScopedLock sl(lock);
    // Turned into samples when a stutter starts, so a running one keeps its crossfade length.
    stutterXfadeMs = std::isfinite(ms) ? juce::jlimit(1.0f, 2000.0f, ms) : 30.0f;
}

void BufferLoopPlayer::setStutterBraindance(float percent)
{
    const juce::ScopedLock sl(lock);
    // Anything not finite, infinity included, switches the effect off instead of being limited to
    // 100.
    if (!std::isfinite(percent) || percent <= 0.0f)
    {
        stutterBraindance = 0.0f;
        stutterPanSide = false;
        resetPanIfBraindanceInactive();
        return;
    }
    stutterBraindance = juce::jmin(100.0f, percent);
}
