#pragma once

#include "engine/SliceMap.h"

#include <optional>
#include <vector>

// The undo and redo steps of one loaded break's slice edits. A step holds the slices as they were
// before the edit and as the edit left them, so undoing one that followed a change nobody edited
// (host automation of the count, a preset) brings back what was there just before it.
// Message thread only.
class SliceEditHistory
{
public:
    static constexpr int maxSteps = 64;

    // The slice map and whether it came from the hits (AUTO) or was divided or edited by hand.
    struct State
    {
        SliceMap::Shared slices;
        bool fromHits = false;

        // The same boundaries; the slice mode alone makes no step.
        bool sameSlices(const State& other) const;
    };

    // An edit that changed the slices; one that changed nothing is no step. Forgets what could be
    // redone, and the oldest step beyond maxSteps.
    void record(State before, State after);

    // The state to put back, or none when there is nothing to undo (redo).
    std::optional<State> undo();
    std::optional<State> redo();

    bool canUndo() const noexcept { return done > 0; }
    bool canRedo() const noexcept { return done < static_cast<int>(steps.size()); }
    int undoableSteps() const noexcept { return done; }
    int redoableSteps() const noexcept { return static_cast<int>(steps.size()) - done; }

    // Another break: nothing of the old one can be undone on it.
    void clear();

private:
    struct Step
    {
        State before;
        State after;
    };

    std::vector<Step> steps;
    int done = 0; // steps[0, done) can be undone, steps[done, end) redone
};
