#pragma once

#include "engine/PlayerRecords.h"
#include "engine/PublishedValue.h"
#include "engine/SliceMap.h"

// The play positions the window draws 30 times a second, published by the player after every
// change and read without its lock, so the refresh never makes the audio thread wait. One writer
// (the lock holder); readers never wait.
class PositionPublisher
{
public:
    PositionPublisher() noexcept { published.publish(PlayPositions{}); }

    // After a change: publishes while something plays, and once more when that stops (while
    // nothing plays the window shows nothing, so one publish of that is enough).
    void update(const Voice& voice, const GrainStretcher& stretcher, const BufferBank& bank,
                const SliceMap& slices) noexcept;
    PlayPositions read() const noexcept { return published.read(); }

    // One head with its crossfade and the progress of its fade.
    static HeadView headView(const PlayHead& head, const Voice& voice, const BufferBank& bank) noexcept;

private:
    PublishedValue<PlayPositions> published;
    bool shownPlaying = false;
};
