/*
 * Logs each accepted step as a pair: `stepTimes` and `stepIndices` grow together, so equal
 * positions describe one step. Nothing here writes `now`, so the caller must set it before each
 * event.
 */
#pragma once

#include "processor/SequencerControl.h"

#include <cstdint>
#include <vector>

// A sequencer that only counts steps and records the sample each one started on.
struct RecordingSequencer : SequencerControl
{
    int numSteps = 8;
    int step = 0;
    bool enabled = false;
    bool stutter = false;
    bool hostSync = false;
    bool externalClock = false;
    int deferredSwitch = -1; // last deferred sequencerEnabled change: 0, 1, or -1 for none
    int64_t now = 0;         // sample of the event being handled
    std::vector<int64_t> stepTimes;
    std::vector<int> stepIndices;

    int currentStep() const override { return step; }
    bool stutterInProgress() const override { return stutter; }
    void setSequencerEnabled(bool on, bool resetPosition) override
    {
        // A repeated enable stops here, so it can't rewind a running sequence to step 0.
        if (on == enabled)
            return;
        enabled = on;
        if (on && resetPosition)
            step = 0;
    }
    void setSyncFlags(bool host, bool clock) override
    {
        hostSync = host;
        externalClock = clock;
    }
    void advanceSequencerStep() override
    {
        if (!enabled || stutter)
            return;
        record(step);
    }
    void triggerSequencerStepAtIndex(int index) override
    {
        if (!enabled || stutter || !externalClock)
            return;
        // C++ remainders keep the sign, so a negative index needs the second wrap: with 8 steps,
        // -1 becomes 7.
        record(((index % numSteps) + numSteps) % numSteps);
    }
    void deferSequencerEnabled(bool on) override { deferredSwitch = on ? 1 : 0; }

    void record(int index)
    {
        stepTimes.push_back(now);
        stepIndices.push_back(index);
        // `step` holds the step due next: after 7 of 8 it is 0.
        step = (index + 1) % numSteps;
    }
};
