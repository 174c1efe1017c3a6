/*
 * Builds the snapshot of heads, fades and grain cursors that the window draws, and publishes it as
 * one value. update() fills a local PlayPositions from the voice, stretcher, bank and slice map,
 * so a reader gets fields from one moment. headView() does the per-head part, for the current head
 * and for the newest fading one.
 */
#include "engine/PositionPublisher.h"

HeadView PositionPublisher::headView(const PlayHead& head, const Voice& voice,
                                     const BufferBank& bank) noexcept
{
    HeadView v;
    v.head = head;
    v.crossfadeSamples = voice.effectiveCrossfade(head, bank);
    // The floor of 1 keeps a zero-length crossfade from dividing by zero; 100 of 400 samples gives
    // 0.25.
    v.fadeProgress = head.state == HeadState::playing
                         ? 1.0f
                         : juce::jlimit(0.0f, 1.0f,
                                        static_cast<float>(head.fadeCounter) /
                                            static_cast<float>(juce::jmax(1, v.crossfadeSamples)));
    return v;
}

void PositionPublisher::update(const Voice& voice, const GrainStretcher& stretcher, const BufferBank& bank,
                               const SliceMap& slices) noexcept
{
    const bool shown = voice.isPlaying() && bank.mainLength() > 0;
    if (!shown && !shownPlaying)
        return;
    shownPlaying = shown;

    PlayPositions p;
    p.playing = shown;
    p.bufferLength = bank.mainLength();
    p.position = voice.positionInfo(slices, bank.mainLength());
    p.current = headView(voice.current(), voice, bank);
    p.numFading = voice.fadingCount();
    if (p.numFading > 0)
        p.newestFading = headView(voice.fading(0), voice, bank);
    p.cursors = {stretcher.cursor(0), stretcher.cursor(1)};
    p.activeCursor = stretcher.activeCursor();
    published.publish(p);
}
