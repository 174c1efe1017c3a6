#include "processor/JoltModeController.h"

#include "engine/BufferLoopPlayer.h"

#include <algorithm>

JoltModeController::JoltModeController(BufferLoopPlayer& p) : player(p)
{
    order.reserve(static_cast<size_t>(JoltSequencer::capacity));
}

void JoltModeController::regenerateLocked()
{
    sequence.regenerate(player.rng, player.numSlices, player.withReplacement);
}

void JoltModeController::regenerateJoltSequence()
{
    const juce::ScopedLock sl(player.getLock());
    regenerateLocked();
}

bool JoltModeController::sequenceEmpty() const
{
    const juce::ScopedLock sl(player.getLock());
    return sequence.empty();
}

std::vector<int> JoltModeController::sequenceSnapshot() const
{
    const juce::ScopedLock sl(player.getLock());
    std::vector<int> copy;
    for (int i = 0; i < sequence.size(); ++i)
        copy.push_back(sequence[i]);
    return copy;
}

void JoltModeController::setJoltPreviousMode(int m) noexcept
{
    previousMode = std::clamp(m, straight, reRolling - 1);
}

void JoltModeController::reroll(StepCountListener* listener)
{
    if (mode == straight)
        return;
    regenerateJoltSequence();
    setJoltMode(previousMode, listener);
    mode = reRolling;
}

void JoltModeController::setJoltMode(int newMode, StepCountListener* listener)
{
    if (newMode == reRolling)
    {
        regenerateJoltSequence();
        setJoltMode(previousMode, listener);
        mode = reRolling;
        return;
    }
    // An unknown mode would poison the remembered mode that "Re-rolling" re-applies.
    if (newMode < straight || newMode > reRolling)
        return;

    mode = previousMode = newMode;
    const int steps = newMode - 1;

    int n = 0;
    {
        const juce::ScopedLock sl(player.getLock());
        n = player.numSlices;
        if (newMode != straight && sequence.needsRegenerationFor(n))
            regenerateLocked();
    }

    // The host hears about it outside the lock: a direct notification may run host code.
    if (listener != nullptr)
        listener->sequenceLengthChanged(newMode == straight ? std::clamp(n, 1, 128) : steps);
    if (n < 1)
        return;

    const juce::ScopedLock sl(player.getLock());
    n = player.numSlices;
    if (n < 1)
        return;
    if (newMode == straight)
    {
        order.resize(static_cast<size_t>(std::min(n, JoltSequencer::capacity)));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        player.setSequenceOrder(order, false);
        player.sequencerNumSteps = n;
        if (player.currentStep >= n)
            player.currentStep = 0;
        return;
    }

    order.resize(static_cast<size_t>(steps));
    sequence.fillPattern(steps, n, order.data());
    player.setSequenceOrder(order, true);
    player.sequencerNumSteps = steps;
    if (player.currentStep >= steps)
        player.currentStep = 0;
}
