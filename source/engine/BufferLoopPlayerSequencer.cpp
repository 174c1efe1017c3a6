/*
 * Chooses the slice for each sequencer step, starts it and times the steps. The internal clock, an
 * external clock and a manual advance all get their slice from triggerSequencerStepAtIndexInternal
 * and pass it to triggerSequencerSlice unless time-stretch is on. They share currentStep, the step
 * to play next, and samplesToNextStep, a fractional countdown. Methods that take the lock call one
 * another, which works because a JUCE critical section can be entered again by the thread that
 * holds it. The timing helpers at the end take no lock and divide by the tempo, so
 * internalClockRuns has to be true first.
 */
#include "engine/BufferLoopPlayer.h"

#include "engine/SliceMap.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double minimumStepSamples = 64.0;
// Step times that fall on a whole sample must not slip one sample late through rounding error.
constexpr double stepTimeTolerance = 1e-6;
} // namespace

void BufferLoopPlayer::setSequencerEnabled(bool enabled, bool resetPosition)
{
    const juce::ScopedLock sl(lock);
    if (enabled == sequencerEnabled)
        return;

    sequencerEnabled = enabled;
    if (enabled)
    {
        if (resetPosition)
        {
            // A countdown of zero makes step 0 due at once. Without the reset the sequence goes on
            // from its old step and countdown.
            currentStep = 0;
            samplesToNextStep = 0.0;
        }
        if (useSequenceOrder && sequenceOrder.empty())
            regenerateSequenceOrder();
    }
    else
    {
        skipNextSequencerStep = false;
        isPlaying = false;
        envelopeState = 0;
        envelopeGain = 0.0f;
        envelopeCounter = 0;
    }
}

// Fills the order with one slice per step and goes back to step 0. With no steps or no slices the
// old order stays.
void BufferLoopPlayer::regenerateSequenceOrder()
{
    const juce::ScopedLock sl(lock);
    if (sequencerNumSteps <= 0 || numSlices <= 0)
        return;

    sequenceOrder.clear();
    const auto steps = static_cast<size_t>(sequencerNumSteps);
    if (withReplacement)
    {
        std::uniform_int_distribution<int> draw(0, numSlices - 1);
        while (sequenceOrder.size() < steps)
            sequenceOrder.push_back(draw(rng));
    }
    else
    {
        // Deals whole shuffled rounds, so no slice comes twice within a round: 8 slices over 12
        // steps give all 8 once and then 4 from a new shuffle.
        shuffleScratch.resize(static_cast<size_t>(numSlices));
        while (sequenceOrder.size() < steps)
        {
            for (int i = 0; i < numSlices; ++i)
                shuffleScratch[static_cast<size_t>(i)] = i;
            std::shuffle(shuffleScratch.begin(), shuffleScratch.end(), rng);
            const size_t take = std::min(shuffleScratch.size(), steps - sequenceOrder.size());
            sequenceOrder.insert(sequenceOrder.end(), shuffleScratch.begin(),
                                 shuffleScratch.begin() + static_cast<std::ptrdiff_t>(take));
        }
    }
    currentStep = 0;
}

// Turns a step into a slice index without starting it. Each call uses up the pending offset and
// raises stepFired, so call it once per step.
int BufferLoopPlayer::triggerSequencerStepAtIndexInternal(int step)
{
    const juce::ScopedLock sl(lock);
    const int n = juce::jmax(1, numSlices);
    auto wrap = [n](int value)
    {
        // The remainder of a negative number is negative in C++: with 4 slices, -1 gives -1 and is
        // lifted to 3.
        const int r = value % n;
        return r < 0 ? r + n : r;
    };

    int slice;
    if (useSequenceOrder)
    {
        // The order counts only while its length equals the number of steps. If it doesn't fit, it
        // is switched off and steps map straight to slices from then on.
        const bool fits = !sequenceOrder.empty() && step >= 0 &&
                          step < static_cast<int>(sequenceOrder.size()) &&
                          static_cast<int>(sequenceOrder.size()) == sequencerNumSteps;
        if (fits)
            slice = sequenceOrder[static_cast<size_t>(step)];
        else
        {
            useSequenceOrder = false;
            slice = wrap(step);
        }
    }
    else
    {
        slice = wrap(step);
    }

    if (pendingStepOffset != 0)
    {
        const int offset = pendingStepOffset;
        // Cleared even during a stutter, where it is not applied, so an old offset can't shift a
        // later step. Otherwise slice 6 of 8 with offset -3 gives 6 + 5 = 11, wrapped to 3.
        pendingStepOffset = 0;
        if (!stutterActive)
            slice = wrap(wrap(slice) + wrap(offset));
    }

    // Entries of a stored order may exceed the present slice count: entry 9 with 8 slices becomes
    // 7.
    slice = juce::jlimit(0, n - 1, slice);
    stepFired.store(true);
    return slice;
}

void BufferLoopPlayer::triggerSequencerSlice(int sliceIndex)
{
    const juce::ScopedLock sl(lock);
    const int length = bufferLength();
    // A slice runs from its own entry in slicePositions to the next one, so both must exist.
    if (sliceIndex < 0 || sliceIndex >= numSlices ||
        sliceIndex + 1 >= static_cast<int>(slicePositions.size()) || length <= 0)
        return;

    const bool wasPlaying = isPlaying;
    if (isPlaying && (currentHead.state == 0 || currentHead.state == 1))
        pushFadingHead(currentHead);

    const float start = slicePositions[static_cast<size_t>(sliceIndex)];
    const float end = slicePositions[static_cast<size_t>(sliceIndex) + 1];

    auto& head = currentHead; // pan, channel gains and buffer id carry over
    beginFreshHead(head, start, end, false);
    head.position = reverse ? SliceMap::toSample(end, length) - 1 : SliceMap::toSample(start, length);
    activeSliceBounds = {start, end};

    // An envelope that is already open is left alone, so one step follows another by the heads'
    // crossfade alone, without a dip to zero.
    if (!wasPlaying || envelopeState == 0 || envelopeState == 3)
    {
        envelopeState = 1;
        envelopeGain = 0.0f;
        envelopeCounter = 0;
    }

    noteReleased = false;
    currentSlice = sliceIndex;
    grainCounter = 0;
    isPlaying = true;
}

void BufferLoopPlayer::advanceSequencerStep()
{
    const juce::ScopedLock sl(lock);
    if (!sequencerEnabled || stutterActive)
        return;

    const int slice = triggerSequencerStepAtIndexInternal(currentStep);
    if (!timestretchEnabled)
        triggerSequencerSlice(slice);
    // Only the step moves; the countdown of the internal clock is not touched.
    currentStep = currentStep + 1 >= sequencerNumSteps ? 0 : currentStep + 1;
}

void BufferLoopPlayer::triggerSequencerStepAtIndex(int step)
{
    const juce::ScopedLock sl(lock);
    if (!sequencerEnabled || stutterActive || sequencerNumSteps <= 0 || !externalClockActive)
        return;

    if (skipNextSequencerStep)
    {
        skipNextSequencerStep = false;
        return;
    }

    // Brings any step into range: with 16 steps, 18 becomes 2 and -1 becomes 15.
    step %= sequencerNumSteps;
    if (step < 0)
        step += sequencerNumSteps;
    step = juce::jlimit(0, sequencerNumSteps - 1, step);

    const int slice = triggerSequencerStepAtIndexInternal(step);
    if (!timestretchEnabled)
        triggerSequencerSlice(slice);
    currentStep = step + 1 >= sequencerNumSteps ? 0 : step + 1;

    if (targetBpm <= 0.0f || !(deviceSampleRate > 0.0))
    {
        stepSamples = 0.0;
        beatSamples = 0.0;
        samplesToNextStep = 0.0;
        return;
    }
    // The countdown is loaded although the external clock is in charge. If that clock is switched
    // off, the internal one goes on a full step later instead of firing at once.
    updateStepTiming();
    samplesToNextStep = swungStepLength(currentStep);
}

void BufferLoopPlayer::setSequencerNumSteps(int steps)
{
    const juce::ScopedLock sl(lock);
    const int n = juce::jlimit(1, 32, steps);
    if (n == sequencerNumSteps)
        return;
    // Stored before the order is drawn again, because regenerateSequenceOrder reads it.
    sequencerNumSteps = n;
    if (useSequenceOrder)
        regenerateSequenceOrder();
    if (currentStep >= n)
        currentStep = 0;
}

void BufferLoopPlayer::setStepDuration(double halfBeats)
{
    const juce::ScopedLock sl(lock);
    stepDuration = std::isfinite(halfBeats) ? juce::jlimit(0.25, 16.0, halfBeats) : 1.0;
}

void BufferLoopPlayer::setSwingAmount(double fraction)
{
    const juce::ScopedLock sl(lock);
    swingAmount = std::isfinite(fraction) ? juce::jlimit(0.0, 0.5, fraction) : 0.0;
}

void BufferLoopPlayer::setWithReplacement(bool shouldDrawWithReplacement)
{
    const juce::ScopedLock sl(lock);
    // Takes effect the next time an order is drawn; the present one stays.
    withReplacement = shouldDrawWithReplacement;
}

void BufferLoopPlayer::setSequenceOrder(const std::vector<int>& order, bool useOrder)
{
    const juce::ScopedLock sl(lock);
    sequenceOrder.assign(order.begin(), order.end());
    useSequenceOrder = useOrder;
}

void BufferLoopPlayer::randomizeSequenceOrder()
{
    const juce::ScopedLock sl(lock);
    regenerateSequenceOrder();
    useSequenceOrder = true;
    currentStep = 0;
}

//==================================================================================================
// Internal clock

bool BufferLoopPlayer::internalClockRuns() const noexcept
{
    return sequencerEnabled && bufferLength() > 0 && targetBpm > 0.0f && deviceSampleRate > 0.0 &&
           !externalClockActive && !hostSyncActive;
}

void BufferLoopPlayer::updateStepTiming()
{
    // A step is counted in half beats. At 120 BPM and 48000 Hz a beat is 24000 samples and a
    // duration of 1 gives 12000.
    beatSamples = 60.0 / static_cast<double>(targetBpm) * deviceSampleRate;
    stepSamples = juce::jmax(minimumStepSamples,
                             stepDuration * 60.0 / (static_cast<double>(targetBpm) * 2.0) * deviceSampleRate);
}

// nextStep is the step being waited for, so swing delays the odd ones: 12000 samples at 0.2 give
// 14400 before an odd step and 9600 before an even one.
double BufferLoopPlayer::swungStepLength(int nextStep) const noexcept
{
    double length = stepSamples;
    if (swingAmount != 0.0)
        length *= (nextStep % 2 != 0) ? 1.0 + swingAmount : 1.0 - swingAmount;
    return juce::jmax(minimumStepSamples, length);
}

int BufferLoopPlayer::samplesUntilNextStep() const noexcept
{
    // Rounds up to whole samples: 100.3 gives 101, while 100.0000001 is within the tolerance and
    // gives 100.
    return static_cast<int>(std::ceil(samplesToNextStep - stepTimeTolerance));
}

void BufferLoopPlayer::runSequencerStepIfDue()
{
    updateStepTiming();
    if (samplesToNextStep > stepTimeTolerance)
        return;

    if (!stutterActive)
    {
        if (skipNextSequencerStep)
            skipNextSequencerStep = false;
        else
        {
            const int slice = triggerSequencerStepAtIndexInternal(currentStep);
            if (!timestretchEnabled)
                triggerSequencerSlice(slice);
        }
    }
    else
    {
        skipNextSequencerStep = false;
    }

    currentStep = currentStep + 1 >= sequencerNumSteps ? 0 : currentStep + 1;

    // The remainder carries over, so step n falls on the first sample at or after its exact time.
    samplesToNextStep += swungStepLength(currentStep);
    // A countdown of -0.4 plus 12000 leaves 11999.6 and is kept; one of -30000 would still be
    // negative, so it restarts at 12000.
    if (samplesToNextStep <= stepTimeTolerance)
        samplesToNextStep = swungStepLength(currentStep); // time lost while the clock was held: do not burst
}
