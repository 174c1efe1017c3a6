/*
 * Keeps a linear undo list with a cursor: undo moves the cursor back and returns that step's
 * earlier state, redo moves it forward and returns the later one.
 */
#include "processor/SliceEditHistory.h"

bool SliceEditHistory::State::sameSlices(const State& other) const
{
    // One shared map, or none on both sides, is equal without comparing boundaries.
    if (slices == other.slices)
        return true;
    if (slices == nullptr || other.slices == nullptr)
        return false;
    return slices->positions() == other.slices->positions();
}

void SliceEditHistory::record(State before, State after)
{
    if (before.slices == nullptr || after.slices == nullptr || before.sameSlices(after))
        return;
    steps.erase(steps.begin() + done, steps.end());
    // Dropping the oldest step shifts the others down; the cursor needs no correction because it
    // is set from the size below.
    if (static_cast<int>(steps.size()) == maxSteps)
        steps.erase(steps.begin());
    steps.push_back({std::move(before), std::move(after)});
    done = static_cast<int>(steps.size());
}

std::optional<SliceEditHistory::State> SliceEditHistory::undo()
{
    if (!canUndo())
        return std::nullopt;
    --done;
    return steps[static_cast<size_t>(done)].before;
}

std::optional<SliceEditHistory::State> SliceEditHistory::redo()
{
    if (!canRedo())
        return std::nullopt;
    ++done;
    return steps[static_cast<size_t>(done - 1)].after;
}

void SliceEditHistory::clear()
{
    steps.clear();
    done = 0;
}
