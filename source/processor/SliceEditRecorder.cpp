/*
 * Brackets edits, drags and detections with snapshots of the player's slices and records each pair
 * as one undo step. An open drag is closed before any edit, undo or redo, so steps enter the
 * history in the order they happened.
 */
#include "processor/SliceEditRecorder.h"

SliceEditRecorder::SliceEditRecorder(std::function<State()> currentSlices) : current(std::move(currentSlices))
{
}

SliceEditRecorder::State SliceEditRecorder::beginEdit()
{
    dragEnded();
    return current();
}

void SliceEditRecorder::endEdit(const State& before)
{
    auto after = current();
    // A detection still running lands on what this edit left.
    if (detectionStart)
        detectionStart = after;
    // An edit that left the boundaries as they were is dropped by the history.
    steps.record(before, std::move(after));
}

void SliceEditRecorder::dragMoving()
{
    if (!dragStart)
        dragStart = current();
}

void SliceEditRecorder::dragEnded()
{
    if (!dragStart)
        return;
    const auto before = std::move(*dragStart);
    dragStart.reset();
    endEdit(before);
}

void SliceEditRecorder::detectionStarted(const State& before)
{
    // A detection restarted while one is pending keeps the first starting point, so both make one
    // step.
    if (!detectionStart)
        detectionStart = before;
}

void SliceEditRecorder::detectionEnded()
{
    if (!detectionStart)
        return;
    const auto before = std::move(*detectionStart);
    detectionStart.reset();
    steps.record(before, current());
}

bool SliceEditRecorder::undo(const std::function<void(const State&)>& install)
{
    dragEnded();
    return putBack(steps.undo(), install);
}

bool SliceEditRecorder::redo(const std::function<void(const State&)>& install)
{
    dragEnded();
    return putBack(steps.redo(), install);
}

bool SliceEditRecorder::putBack(std::optional<State> state, const std::function<void(const State&)>& install)
{
    if (!state)
        return false;
    // The pending detection then starts from what the player holds after the install, so its step
    // undoes to the slices put back.
    install(*state);
    if (detectionStart)
        detectionStart = current();
    return true;
}

void SliceEditRecorder::breakLoaded(const juce::String& hash, bool byTunnel)
{
    dragStart.reset();
    detectionStart.reset();
    // Going by tunnel from A to B parks A's steps; going on from B to C drops B's but leaves A's
    // parked, and arriving at A takes them up again.
    if (byTunnel && hash.isNotEmpty() && hash == tunnelledFileHash)
    {
        steps = std::move(tunnelledSteps); // the tunnel's return
        tunnelledSteps.clear();
        tunnelledFileHash = {};
    }
    else if (byTunnel && tunnelledFileHash.isEmpty())
    {
        tunnelledSteps = std::move(steps); // the tunnel's jump away
        tunnelledFileHash = fileHash;
        // Moving a history copies its cursor, so clear() must follow to set the cursor back to 0
        // along with the emptied list.
        steps.clear();
    }
    else
    {
        if (!byTunnel)
        {
            tunnelledSteps.clear();
            tunnelledFileHash = {};
        }
        steps.clear();
    }
    fileHash = hash;
}
