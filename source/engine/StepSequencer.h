#pragma once

#include <array>
#include <atomic>
#include <random>

// The step sequencer: which slice each step plays (plain order, a random order, or an installed
// pattern, plus one-time jump offsets) and the player's own sample-accurate clock. It decides which
// slice a step plays; the player starts it.
class StepSequencer
{
public:
    static constexpr int maxOrderLength = 1024;
    static constexpr int maxSlicesShuffled = 4096;

    StepSequencer();

    struct State
    {
        bool enabled = false;
        int currentStep = 0;
        int numSteps = 0;
        bool usesOrder = false;
        bool withReplacement = false;
        bool skipsNextStep = false;
        double samplesToNextStep = 0.0;
        double stepDuration = 1.0; // half-beats
        double swing = 0.0;        // fraction
    };
    State state() const noexcept
    {
        return {enabled,           step,         steps,      useOrder, withReplacement, skipNext,
                samplesToNextStep, stepDuration, swingAmount};
    }

    void seed(std::uint32_t value) { rng.seed(value); }
    std::mt19937& generator() noexcept { return rng; }

    //==============================================================================================
    // Settings

    bool isEnabled() const noexcept { return enabled; }
    // Returns true when this switched the sequencer off (the caller stops the voice).
    bool setEnabled(bool shouldRun, bool resetPosition, int numSlices) noexcept;
    void setSyncFlags(bool hostSync, bool externalClock) noexcept
    {
        hostSyncActive = hostSync;
        externalClockActive = externalClock;
    }

    // Clamped to 1..32; regenerates a used random order and keeps the current step in range.
    void setNumSteps(int count, int numSlices) noexcept;
    void setStepDuration(double halfBeats) noexcept;
    void setSwing(double fraction) noexcept;
    void setWithReplacement(bool on) noexcept { withReplacement = on; }
    bool drawsWithReplacement() const noexcept { return withReplacement; }

    // Installs a step order (a JOLT pattern) and its step count as they are.
    void installOrder(const int* order, int count, bool useOrder, int stepCount) noexcept;
    void regenerateSequenceOrder(int numSlices) noexcept;
    // "sequencerRandomize" switched on: a new random order, used from step 0.
    void randomize(int numSlices) noexcept;
    int orderLength() const noexcept { return orderCount; }
    int orderEntry(int index) const noexcept { return order[static_cast<size_t>(index)]; }

    void setPendingOffset(int offset) noexcept { pendingOffset = offset; }

    //==============================================================================================
    // Steps. Each returns the slice the step plays, or -1 when no slice is chosen; the owner starts it.

    int currentStep() const noexcept { return step; }
    // A manual trigger swallows the next step.
    void setSkipNextStep(bool skip) noexcept { skipNext = skip; }

    // The slice a step plays (order, offset, clamping); marks that a step fired.
    int sliceForStep(int stepIndex, int numSlices, bool stutterActive) noexcept;
    bool consumeStepFired() noexcept { return stepFired.exchange(false); }

    // The host transport: plays the current step and moves on.
    int advance(int numSlices, bool stutterActive) noexcept;
    // An external clock's step, reduced into the cycle; the internal clock is set up to follow it.
    int externalStep(int stepIndex, int numSlices, bool stutterActive, float targetBpm,
                     double deviceRate) noexcept;

    //==============================================================================================
    // Internal clock

    bool clockRuns(bool hasAudio, float targetBpm, double deviceRate) const noexcept;
    // The step due now, if one is: a skipped step or one during a stutter chooses no slice, and
    // either way the next step is scheduled a swung step length after it.
    int stepIfDue(int numSlices, bool stutterActive, float targetBpm, double deviceRate) noexcept;
    // Whole samples until the next step (a step due at a fractional time sounds from the first
    // whole sample at or after it).
    int samplesUntilNextStep() const noexcept;
    void consumeSamples(int count) noexcept { samplesToNextStep -= count; }

private:
    void moveToNextStep() noexcept { step = step + 1 >= steps ? 0 : step + 1; }
    void updateStepTiming(float targetBpm, double deviceRate) noexcept;
    double swungStepLength(int nextStep) const noexcept;

    bool enabled = false;
    bool hostSyncActive = false;
    bool externalClockActive = false;
    int steps = 8;
    double stepDuration = 1.0;
    double swingAmount = 0.0;
    bool useOrder = false;
    bool withReplacement = false;
    std::array<int, maxOrderLength> order{};
    int orderCount = 0;
    int pendingOffset = 0;
    int step = 0;
    bool skipNext = false;
    double samplesToNextStep = 0.0;
    double stepSamples = 0.0;
    double beatSamples = 0.0;
    std::mt19937 rng;
    std::atomic<bool> stepFired{false};
    std::array<int, maxSlicesShuffled> shuffleScratch{};
};
