#pragma once

#include "engine/PlayerView.h"

// Editing the slice map and triggering slices, from the message thread (the window's gestures,
// keys, auto-slicing). Edits make the new map before locking, so they may allocate.
class SliceControl : public virtual PlayerView
{
public:
    virtual void setSlicePositions(const std::vector<float>& positions) = 0;
    // Moves one boundary, kept between its neighbours; the slice count stays. Out-of-range indices
    // are ignored.
    virtual void moveSlicePosition(int index, float position) = 0;
    virtual void resetSlicesEvenly(int count) = 0;
    // A map this player had before (an undo), installed as it is: normalising it again could thin
    // boundaries a drag put close together.
    virtual void installSliceMap(SliceMap::Shared map) = 0;
    // Without force, the playing slice toggles off and a running stutter is retargeted.
    virtual void triggerSlice(int sliceIndex, bool forceRestart) = 0;

protected:
    ~SliceControl() = default;
};
