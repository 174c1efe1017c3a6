/*
 * Copies the state of the voice, the sequencer and the effect units into one record under a single
 * hold of the lock, so that every field describes the same moment.
 */
#include "engine/BufferLoopPlayer.h"

// The full snapshot of the player, for readers that want more than the published positions.

BufferLoopPlayer::PlaybackSnapshot BufferLoopPlayer::getPlaybackSnapshot() const
{
    PlaybackSnapshot s;
    const Guard hold(lock);
    s.position = voice.positionInfo(*slices, bank.mainLength());
    s.voice = voice.state();
    s.current = PositionPublisher::headView(voice.current(), voice, bank);
    // Uses the count copied above; entries past numFading keep their defaults.
    for (int i = 0; i < s.voice.numFading; ++i)
        s.fading[static_cast<size_t>(i)] = PositionPublisher::headView(voice.fading(i), voice, bank);
    s.sequencer = sequencer.state();
    s.stretcher = stretcher.state();
    s.stutter = stutter.state();
    s.tapeStop = tapeStop.state();
    s.buffers = bank.state();

    s.reverse = reverse;
    s.mode = playbackMode;
    s.rate = rate;
    s.sourceBpm = sourceBpm;
    s.targetBpm = targetBpm;
    s.headRateGain = headRateGain;
    return s;
}
