#pragma once

#include "processor/JoltSequencer.h"

#include <atomic>
#include <vector>

class BufferLoopPlayer;

// Applies JOLT modes to the player: 1 "Straight" plays slices in order, 2 to 17 play the first
// mode - 1 entries of the random sequence, 18 "Re-rolling" draws a new sequence and re-applies
// the last other mode. The sequence is read and replaced only under the player lock, from the
// audio thread and the message thread alike, and lives in storage sized up front.
class JoltModeController
{
public:
    static constexpr int straight = 1;
    static constexpr int reRolling = 18;

    // Receives the new sequence length for the host's "sequencerNumSteps" parameter.
    class StepCountListener
    {
    public:
        virtual ~StepCountListener() = default;
        virtual void sequenceLengthChanged(int steps) = 0;
    };

    explicit JoltModeController(BufferLoopPlayer& player);

    void regenerateJoltSequence();
    // Listener may be null (no host notification).
    void setJoltMode(int mode, StepCountListener* listener);
    // The reroll control: a new sequence for the current pattern length (not in "Straight").
    void reroll(StepCountListener* listener);

    int joltMode() const noexcept { return mode; }
    int joltPreviousMode() const noexcept { return previousMode; }
    // State restore: the remembered non-re-rolling mode.
    void setJoltPreviousMode(int m) noexcept;
    bool sequenceEmpty() const;
    // Copy of the sequence for tests and the editor (message thread).
    std::vector<int> sequenceSnapshot() const;

private:
    void regenerateLocked();

    BufferLoopPlayer& player;
    JoltSequencer sequence;
    std::vector<int> order;
    // Read by the editor and the state writer on the message thread.
    std::atomic<int> mode{straight};
    std::atomic<int> previousMode{straight};
};
