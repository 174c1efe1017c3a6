/*
 * Chooses the slice for each sequencer step and times the steps in samples. Three drivers share
 * one step counter: advance(), externalStep() and the internal clock's stepIfDue(); each of them
 * gets its slice from sliceForStep(). The internal clock works as a countdown: stepIfDue() refills
 * it, samplesUntilNextStep() tells how far it reaches, and consumeSamples() takes off what has
 * passed.
 */
#include "engine/StepSequencer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
// Applied to the plain step length and again after swing, so a very fast tempo cannot make steps
// fall due on almost every sample.
constexpr double minimumStepSamples = 64.0;
// Step times that fall on a whole sample must not slip one sample late through rounding error.
constexpr double stepTimeTolerance = 1e-6;

std::mt19937 makeSeededGenerator()
{
    std::random_device device;
    return std::mt19937(device());
}
} // namespace

StepSequencer::StepSequencer() : rng(makeSeededGenerator()) {}

bool StepSequencer::setEnabled(bool shouldRun, bool resetPosition, int numSlices) noexcept
{
    if (shouldRun == enabled)
        return false;

    enabled = shouldRun;
    if (!shouldRun)
    {
        // A skip left pending would otherwise swallow the first step after the sequencer is
        // switched on again.
        skipNext = false;
        return true;
    }
    if (resetPosition)
    {
        step = 0;
        // Zero makes step 0 due at the next stepIfDue(), without waiting a step first.
        samplesToNextStep = 0.0;
    }
    if (useOrder && orderCount == 0)
        regenerateSequenceOrder(numSlices);
    return false;
}

void StepSequencer::setNumSteps(int count, int numSlices) noexcept
{
    const int n = juce::jlimit(1, 32, count);
    if (n == steps)
        return;
    steps = n;
    if (useOrder)
        regenerateSequenceOrder(numSlices);
    // Still needed after the regeneration, which leaves the step alone when there are no slices,
    // and for plain order: at step 12, a change to 8 steps goes back to 0.
    if (step >= n)
        step = 0;
}

void StepSequencer::setStepDuration(double halfBeats) noexcept
{
    // A NaN would pass through the clamp, since its comparisons are all false, so it is caught
    // first.
    stepDuration = std::isfinite(halfBeats) ? juce::jlimit(0.25, 16.0, halfBeats) : 1.0;
}

void StepSequencer::setSwing(double fraction) noexcept
{
    swingAmount = std::isfinite(fraction) ? juce::jlimit(0.0, 0.5, fraction) : 0.0;
}

// `entries` must hold at least as many values as the clamped count. An order whose length differs
// from stepCount is given up by sliceForStep() the first time it is used.
void StepSequencer::installOrder(const int* entries, int count, bool shouldUseOrder, int stepCount) noexcept
{
    orderCount = juce::jlimit(0, maxOrderLength, count);
    std::copy(entries, entries + orderCount, order.begin());
    useOrder = shouldUseOrder;
    steps = stepCount;
    if (step >= steps)
        step = 0;
}

// Without replacement, whole shuffled decks are dealt one after another until the order is full: 3
// slices over 8 steps take 3, 3 and 2 entries, so each slice plays two or three times. More slices
// than the fixed scratch array holds are drawn independently instead. With no slices the old order
// stays.
void StepSequencer::regenerateSequenceOrder(int numSlices) noexcept
{
    if (steps <= 0 || numSlices <= 0)
        return;

    const int length = juce::jmin(steps, maxOrderLength);
    orderCount = 0;
    if (withReplacement || numSlices > maxSlicesShuffled)
    {
        std::uniform_int_distribution<int> draw(0, numSlices - 1);
        while (orderCount < length)
            order[static_cast<size_t>(orderCount++)] = draw(rng);
    }
    else
    {
        const auto deckEnd = shuffleScratch.begin() + numSlices;
        while (orderCount < length)
        {
            for (int i = 0; i < numSlices; ++i)
                shuffleScratch[static_cast<size_t>(i)] = i;
            std::shuffle(shuffleScratch.begin(), deckEnd, rng);
            const int take = juce::jmin(numSlices, length - orderCount);
            std::copy(shuffleScratch.begin(), shuffleScratch.begin() + take, order.begin() + orderCount);
            orderCount += take;
        }
    }
    step = 0;
}

void StepSequencer::randomize(int numSlices) noexcept
{
    regenerateSequenceOrder(numSlices);
    useOrder = true;
    // Repeated here because the regeneration returns before its own reset when there are no
    // slices.
    step = 0;
}

int StepSequencer::sliceForStep(int stepIndex, int numSlices, bool stutterActive) noexcept
{
    const int n = juce::jmax(1, numSlices);
    auto wrap = [n](int value)
    {
        const int r = value % n;
        return r < 0 ? r + n : r;
    };

    int slice;
    if (useOrder)
    {
        const bool fits = orderCount > 0 && stepIndex >= 0 && stepIndex < orderCount && orderCount == steps;
        if (fits)
            slice = order[static_cast<size_t>(stepIndex)];
        else
        {
            // An order made for another step count: plain order from here on.
            useOrder = false;
            slice = wrap(stepIndex);
        }
    }
    else
    {
        slice = wrap(stepIndex);
    }

    if (pendingOffset != 0)
    {
        // The offset is used up even if a stutter keeps it from applying. Both parts are wrapped
        // before adding, which handles negative values: slice 0 of 8 with offset -1 gives 0 + 7,
        // so slice 7.
        const int offset = pendingOffset;
        pendingOffset = 0;
        if (!stutterActive)
            slice = wrap(wrap(slice) + wrap(offset));
    }

    stepFired.store(true);
    // An installed order may name slices the current map lacks: entry 12 with 8 slices plays slice
    // 7.
    return juce::jlimit(0, n - 1, slice);
}

int StepSequencer::advance(int numSlices, bool stutterActive) noexcept
{
    // During a stutter the step stays where it is, whereas stepIfDue() keeps counting through one.
    if (!enabled || stutterActive)
        return -1;
    const int slice = sliceForStep(step, numSlices, stutterActive);
    moveToNextStep();
    return slice;
}

int StepSequencer::externalStep(int stepIndex, int numSlices, bool stutterActive, float targetBpm,
                                double deviceRate) noexcept
{
    if (!enabled || stutterActive || steps <= 0 || !externalClockActive)
        return -1;
    if (skipNext)
    {
        skipNext = false;
        return -1;
    }

    // The remainder of a negative index is negative or zero, so one cycle is added back: -1 with 8
    // steps becomes 7.
    stepIndex %= steps;
    if (stepIndex < 0)
        stepIndex += steps;
    stepIndex = juce::jlimit(0, steps - 1, stepIndex);
    const int slice = sliceForStep(stepIndex, numSlices, stutterActive);

    step = stepIndex + 1 >= steps ? 0 : stepIndex + 1;
    if (targetBpm <= 0.0f || !(deviceRate > 0.0))
    {
        stepSamples = 0.0;
        beatSamples = 0.0;
        samplesToNextStep = 0.0;
        return slice;
    }
    updateStepTiming(targetBpm, deviceRate);
    samplesToNextStep = swungStepLength(step);
    return slice;
}

//==================================================================================================
// Internal clock

bool StepSequencer::clockRuns(bool hasAudio, float targetBpm, double deviceRate) const noexcept
{
    return enabled && hasAudio && targetBpm > 0.0f && deviceRate > 0.0 && !externalClockActive &&
           !hostSyncActive;
}

void StepSequencer::updateStepTiming(float targetBpm, double deviceRate) noexcept
{
    beatSamples = 60.0 / static_cast<double>(targetBpm) * deviceRate;
    // The duration is in half-beats, hence the doubled tempo: at 120 BPM and 48 kHz, 1 half-beat
    // is 12000 samples.
    stepSamples = juce::jmax(minimumStepSamples,
                             stepDuration * 60.0 / (static_cast<double>(targetBpm) * 2.0) * deviceRate);
}

double StepSequencer::swungStepLength(int nextStep) const noexcept
{
    double length = stepSamples;
    // The gap before an odd step is stretched and the gap before an even one shortened, so a pair
    // keeps its length: 12000 samples at swing 0.25 become 15000 and 9000.
    if (swingAmount != 0.0)
        length *= (nextStep % 2 != 0) ? 1.0 + swingAmount : 1.0 - swingAmount;
    return juce::jmax(minimumStepSamples, length);
}

// Call it only while clockRuns() holds: the tempo is a divisor here, and neither it nor the
// enabled flag is checked again.
int StepSequencer::stepIfDue(int numSlices, bool stutterActive, float targetBpm, double deviceRate) noexcept
{
    updateStepTiming(targetBpm, deviceRate);
    if (samplesToNextStep > stepTimeTolerance)
        return -1;

    // A swallowed step never reaches sliceForStep(), so a pending offset waits for the next step
    // that plays.
    int slice = -1;
    if (stutterActive || skipNext)
        skipNext = false;
    else
        slice = sliceForStep(step, numSlices, stutterActive);

    // Moves first, because the swung length depends on whether the upcoming step is odd or even.
    moveToNextStep();
    // The remainder carries over, so step n falls on the first sample at or after its exact time.
    samplesToNextStep += swungStepLength(step);
    if (samplesToNextStep <= stepTimeTolerance)
        samplesToNextStep = swungStepLength(step); // time lost while the clock was held: do not burst
    return slice;
}

int StepSequencer::samplesUntilNextStep() const noexcept
{
    // 100.3 gives 101, while 12.0000000004 gives 12 because the tolerance is taken off before
    // rounding up.
    return static_cast<int>(std::ceil(samplesToNextStep - stepTimeTolerance));
}
