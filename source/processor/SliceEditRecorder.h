#pragma once

#include "processor/SliceEditHistory.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// Turns the gestures that change a break's slices into undo steps: an edit is one step from the
// slices it found to those the player then holds, the moves of one drag are one step, and a
// detection is one step from where it started (or from the last edit made while it ran) to its
// result. Keeps one history per loaded break; a tunnel's jump parks the history of the break it
// left and its return takes it up again. Message thread only.
class SliceEditRecorder
{
public:
    using State = SliceEditHistory::State;

    // The slices as the player holds them now.
    explicit SliceEditRecorder(std::function<State()> currentSlices);

    // Around an edit: begin ends any drag and returns the slices the edit finds; end records.
    State beginEdit();
    void endEdit(const State& before);

    // Before each move of a drag is applied, and as the drag ends (the next edit or undo ends one
    // whose end never came).
    void dragMoving();
    void dragEnded();

    // A detection started from `before`; it ended, with or without a result.
    void detectionStarted(const State& before);
    void detectionEnded();

    // Hands the state to put back to `install`; false when there is nothing to undo (redo).
    bool undo(const std::function<void(const State&)>& install);
    bool redo(const std::function<void(const State&)>& install);

    // Another break plays; `byTunnel` for a tunnel's jump and return.
    void breakLoaded(const juce::String& fileHash, bool byTunnel);

    const SliceEditHistory& history() const noexcept { return steps; }

private:
    bool putBack(std::optional<State> state, const std::function<void(const State&)>& install);

    std::function<State()> current;
    SliceEditHistory steps;
    juce::String fileHash;
    std::optional<State> dragStart;
    std::optional<State> detectionStart;
    SliceEditHistory tunnelledSteps;
    juce::String tunnelledFileHash;
};
