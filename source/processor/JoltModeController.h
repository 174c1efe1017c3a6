#pragma once

#include "engine/PlayerLock.h"
#include "processor/JoltSequencer.h"
#include "processor/ParameterTable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

class PlayerRenderer;

// Applies JOLT modes to the player: 1 "Straight" plays slices in order, 2 to 17 play the first
// mode - 1 entries of the random sequence, 18 "Re-rolling" draws a new sequence and re-applies
// the last other mode.
//
// Threads: the audio thread draws with the player's generator, in place. Other threads draw with
// the controller's own generator into a spare sequence and swap it in; the audio thread never
// waits for their drawing. The sequence is guarded by its own lock.
class JoltModeController
{
public:
    // Mode m is the "joltKnobMode" choice m - 1: the first choice is "Straight", the last "Re-rolling".
    static constexpr int straight = 1;
    static constexpr int reRolling = ParameterTable::definition(Param::joltKnobMode).numChoices;

    static constexpr int clampMode(int m) noexcept { return std::clamp(m, straight, reRolling); }
    static constexpr int modeFromChoiceIndex(int index) noexcept { return clampMode(index + 1); }
    // Modes 2 to 17: the first m - 1 entries of the random sequence.
    static constexpr bool isPattern(int m) noexcept { return m > straight && m < reRolling; }

    enum class Caller
    {
        audioThread,   // the audio callback, or prepareToPlay (which never overlaps it)
        messageThread, // state restore, the editor
    };

    // Receives the new sequence length for the host's "sequencerNumSteps" parameter.
    class StepCountListener
    {
    public:
        virtual ~StepCountListener() = default;
        virtual void sequenceLengthChanged(int steps) = 0;
    };

    explicit JoltModeController(PlayerRenderer& player);

    void regenerateJoltSequence(Caller caller);
    // Listener may be null (no host notification).
    void setJoltMode(int mode, StepCountListener* listener, Caller caller);
    // The reroll control: a new sequence for the current pattern length (not in "Straight").
    void reroll(StepCountListener* listener, Caller caller);

    int joltMode() const noexcept { return mode; }
    int joltPreviousMode() const noexcept { return previousMode; }
    // State restore: the remembered non-re-rolling mode.
    void setJoltPreviousMode(int m) noexcept;
    bool sequenceEmpty() const;
    // Copy of the sequence for tests and the editor (message thread).
    std::vector<int> sequenceSnapshot() const;
    // Takes another controller's sequence and modes as they are (not on the audio thread).
    void adoptSequence(const std::vector<int>& entries, int mode, int previousMode);
    // Restarts the message-thread draws from `seed`, so tests can repeat them.
    void seedMessageDraws(uint32_t seed);

private:
    PlayerRenderer& player;

    mutable PlayerLock sequenceLock;
    JoltSequencer sequence;

    // Message-thread draws: serialised among themselves, never holding what the audio thread takes.
    std::mutex messageDraws;
    JoltSequencer spare;
    std::mt19937 messageRandom;

    // Read by the editor and the state writer on the message thread.
    std::atomic<int> mode{straight};
    std::atomic<int> previousMode{straight};
};
