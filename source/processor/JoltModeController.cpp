/*
 * Turns a JOLT mode into a step order for the player. A pattern mode takes its leading entries
 * from the shared random sequence, redraws that sequence first when it no longer suits the slice
 * count, tells the listener the new length and then installs the order. Re-rolling draws afresh
 * and runs the remembered mode through the same path. Where both locks are needed, messageDraws is
 * taken before sequenceLock.
 */
#include "processor/JoltModeController.h"

#include "engine/PlayerRenderer.h"

#include <algorithm>
#include <array>

namespace
{
std::mt19937 makeSeededGenerator()
{
    std::random_device device;
    return std::mt19937(device());
}
} // namespace

JoltModeController::JoltModeController(PlayerRenderer& p) : player(p), messageRandom(makeSeededGenerator()) {}

void JoltModeController::regenerateJoltSequence(Caller caller)
{
    const int n = player.getNumSlices();
    const bool withReplacement = player.drawsWithReplacement();

    if (caller == Caller::audioThread)
    {
        const std::lock_guard<PlayerLock> hold(sequenceLock);
        player.drawRandom([&](std::mt19937& rng) { sequence.regenerate(rng, n, withReplacement); });
        return;
    }

    // The slow drawing happens under messageDraws alone, so sequenceLock is held just for the
    // swap. The old sequence ends up in spare, whose storage the next draw reuses.
    const std::lock_guard<std::mutex> draws(messageDraws);
    spare.regenerate(messageRandom, n, withReplacement);
    const std::lock_guard<PlayerLock> hold(sequenceLock);
    sequence.swap(spare);
}

bool JoltModeController::sequenceEmpty() const
{
    const std::lock_guard<PlayerLock> hold(sequenceLock);
    return sequence.empty();
}

std::vector<int> JoltModeController::sequenceSnapshot() const
{
    std::vector<int> copy;
    // Reserving the full capacity before locking keeps push_back from allocating while
    // sequenceLock is held.
    copy.reserve(static_cast<size_t>(JoltSequencer::capacity));
    const std::lock_guard<PlayerLock> hold(sequenceLock);
    for (int i = 0; i < sequence.size(); ++i)
        copy.push_back(sequence[i]);
    return copy;
}

// Leaves the player's installed step order untouched. The upper clamp keeps Re-rolling out of
// previousMode, as setJoltMode's recursion relies on that.
void JoltModeController::adoptSequence(const std::vector<int>& entries, int m, int previous)
{
    {
        const std::lock_guard<std::mutex> draws(messageDraws);
        spare.assign(entries);
        const std::lock_guard<PlayerLock> hold(sequenceLock);
        sequence.swap(spare);
    }
    mode = clampMode(m);
    previousMode = std::clamp(previous, straight, reRolling - 1);
}

void JoltModeController::seedMessageDraws(uint32_t seed)
{
    const std::lock_guard<std::mutex> draws(messageDraws);
    messageRandom.seed(seed);
}

void JoltModeController::setJoltPreviousMode(int m) noexcept
{
    previousMode = std::clamp(m, straight, reRolling - 1);
}

void JoltModeController::reroll(StepCountListener* listener, Caller caller)
{
    if (mode == straight)
        return;
    regenerateJoltSequence(caller);
    // This call sets mode to the remembered one, so Re-rolling has to be written afterwards: a
    // reroll in mode 5 reinstalls 4 steps and leaves mode at 18.
    setJoltMode(previousMode, listener, caller);
    mode = reRolling;
}

void JoltModeController::setJoltMode(int newMode, StepCountListener* listener, Caller caller)
{
    if (newMode == reRolling)
    {
        regenerateJoltSequence(caller);
        setJoltMode(previousMode, listener, caller);
        mode = reRolling;
        return;
    }
    // An unknown mode would poison the remembered mode that "Re-rolling" re-applies.
    if (newMode < straight || newMode > reRolling)
        return;

    mode = previousMode = newMode;
    const int steps = newMode - 1;

    int n = player.getNumSlices();
    if (newMode != straight)
    {
        // The check has its own scope because regenerateJoltSequence takes sequenceLock itself.
        bool stale = false;
        {
            const std::lock_guard<PlayerLock> hold(sequenceLock);
            stale = sequence.needsRegenerationFor(n);
        }
        if (stale)
            regenerateJoltSequence(caller);
    }

    // The host hears about it outside every lock: a direct notification may run host code.
    if (listener != nullptr)
        listener->sequenceLengthChanged(
            newMode == straight ? ParameterTable::clamp(Param::sequencerNumSteps, n) : steps);
    if (n < 1)
        return;

    // Read again, since the listener may have run host code that changed the slice count.
    n = player.getNumSlices();
    if (n < 1)
        return;
    if (newMode == straight)
    {
        // Plain order: no step order to install.
        player.installStepOrder(nullptr, 0, false, n);
        return;
    }

    // Large enough for the longest pattern, which has reRolling - 2 steps.
    std::array<int, reRolling> order{};
    {
        const std::lock_guard<PlayerLock> hold(sequenceLock);
        sequence.fillPattern(steps, n, order.data());
    }
    player.installStepOrder(order.data(), steps, true, steps);
}
