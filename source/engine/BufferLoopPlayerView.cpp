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
    s.playing = voice.isPlaying();
    s.currentSlice = voice.currentSlice();
    s.position = voice.positionInfo(*slices, bank.mainLength());
    s.activeSliceBounds = voice.activeBounds();
    s.envelope = voice.envelopeState();
    s.envelopeGain = voice.envelopeGain();

    s.current = headViewLocked(voice.current());
    s.numFading = voice.fadingCount();
    for (int i = 0; i < s.numFading; ++i)
        s.fading[static_cast<size_t>(i)] = headViewLocked(voice.fading(i));
    s.cursors = {stretcher.cursor(0), stretcher.cursor(1)};
    s.activeCursor = stretcher.activeCursor();
    s.cursorsCrossfading = stretcher.crossfading();

    s.reverse = reverse;
    s.mode = playbackMode;
    s.timestretch = stretcher.isEnabled();
    s.stretchSpeed = stretcher.speed();
    s.grainSamples = stretcher.grainLength();
    s.crossfadeSamples = voice.crossfadeSamples();
    s.rate = rate;
    s.sourceBpm = sourceBpm;
    s.targetBpm = targetBpm;
    s.headRateGain = headRateGain;

    s.sequencerEnabled = sequencer.isEnabled();
    s.currentStep = sequencer.currentStep();
    s.numSteps = sequencer.numSteps();
    s.usesStepOrder = sequencer.usesOrder();
    s.skipsNextStep = sequencer.skipsNextStep();
    s.samplesToNextStep = sequencer.samplesToNext();
    s.stepDuration = sequencer.stepDurationHalfBeats();
    s.swing = sequencer.swing();

    s.stutterActive = stutter.isActive();
    s.stutterFinished = stutter.isFinished();
    s.stutterRepeats = stutter.repeatsStarted();
    s.stutterVolumeTarget = stutter.volumeTarget();
    s.stutterIntervalSamples = stutter.intervalSamples();
    s.stutterCrossfadeSamples = stutter.crossfadeSamples();
    s.stutterSettings = stutter.settings();
    s.timestretchBraindance = stretcher.braindance();

    s.tapeSpeed = tapeStop.speed();
    s.tapeGain = tapeStop.gain();
    s.tapeStopped = tapeStop.isStopped();
    s.tapeStopSettings = tapeStop.settings();

    s.bufferLength = bank.mainLength();
    s.sourceSampleRate = bank.sourceRate();
    s.alternateBuffers = bank.alternateCount();
    for (int i = 0; i < s.alternateBuffers; ++i)
        s.alternateIds[static_cast<size_t>(i)] = bank.alternateId(i);
    s.stretchedBufferActive = bank.stretchedActive();
    return s;
}
