#pragma once

#include "engine/PlayerRecords.h"
#include "engine/SliceMap.h"

#include <vector>

// Reading the slice player, from any thread: the window's display, the MIDI export, the analysis
// copies. getPlayPositions() never waits; the others take the player's lock only for bounded
// copies and shared references.
class PlayerView
{
public:
    // The positions as of the last change (the last block while playing).
    virtual PlayPositions getPlayPositions() const noexcept = 0;
    virtual PlaybackSnapshot getPlaybackSnapshot() const = 0;

    virtual std::vector<float> getSlicePositions() const = 0;
    virtual SliceMap::Shared getSliceMap() const = 0;
    virtual int getNumSlices() const = 0;
    virtual SlicePositionInfo getCurrentSlicePositionInfo() const = 0;
    // Length of the playing slice in milliseconds of source audio; -1 when nothing plays.
    virtual double getCurrentSliceMilliseconds() const = 0;
    // The installed or drawn step order (empty in plain order).
    virtual std::vector<int> getSequenceOrder() const = 0;

    // Shared references for readers that work without the lock.
    virtual SharedAudioBuffer getBuffer() const = 0;
    virtual SharedAudioBuffer getOriginalBuffer() const = 0;
    virtual int getBufferLength() const = 0;
    virtual double getSourceSampleRate() const = 0;

protected:
    ~PlayerView() = default;
};
