#include "engine/BufferLoopPlayer.h"

// What readers see of the player: the positions published for the window and the full snapshot.

namespace
{
float fadeProgress(const PlayHead& head, int crossfade) noexcept
{
    if (head.state == HeadState::playing)
        return 1.0f;
    return juce::jlimit(0.0f, 1.0f,
                        static_cast<float>(head.fadeCounter) / static_cast<float>(juce::jmax(1, crossfade)));
}
} // namespace

BufferLoopPlayer::HeadView BufferLoopPlayer::headViewLocked(const PlayHead& head) const noexcept
{
    HeadView v;
    v.head = head;
    v.crossfadeSamples = voice.effectiveCrossfade(head, bank);
    v.fadeProgress = fadeProgress(head, v.crossfadeSamples);
    return v;
}

void BufferLoopPlayer::publishPlayPositionsLocked(bool shown) noexcept
{
    publishedPlaying = shown;
    PlayPositions p;
    p.playing = shown;
    p.bufferLength = bank.mainLength();
    p.position = voice.positionInfo(*slices, bank.mainLength());
    p.current = headViewLocked(voice.current());
    p.numFading = voice.fadingCount();
    if (p.numFading > 0)
        p.newestFading = headViewLocked(voice.fading(0));
    p.cursors = {stretcher.cursor(0), stretcher.cursor(1)};
    p.activeCursor = stretcher.activeCursor();
    publishedPositions.publish(p);
}

BufferLoopPlayer::PlaybackSnapshot BufferLoopPlayer::getPlaybackSnapshot() const
{
    PlaybackSnapshot s;
    const Guard hold(lock);
    s.position = voice.positionInfo(*slices, bank.mainLength());
    s.voice = voice.state();
    s.current = headViewLocked(voice.current());
    for (int i = 0; i < s.voice.numFading; ++i)
        s.fading[static_cast<size_t>(i)] = headViewLocked(voice.fading(i));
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
