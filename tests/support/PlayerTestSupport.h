#pragma once

#include "engine/BufferLoopPlayer.h"
#include "support/SyntheticAudio.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Helpers for driving a BufferLoopPlayer block by block in tests and benchmarks.
namespace PlayerTestSupport
{
constexpr double testRate = 48000.0;

inline BufferLoopPlayer::SharedBuffer share(juce::AudioBuffer<float> audio)
{
    return std::make_shared<const juce::AudioBuffer<float>>(std::move(audio));
}

inline BufferLoopPlayer::SharedBuffer makeBuffer(int channels, int samples,
                                                 const std::function<float(int channel, int index)>& fill)
{
    juce::AudioBuffer<float> audio(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample(c, i, fill(c, i));
    return share(std::move(audio));
}

inline BufferLoopPlayer::SharedBuffer makeSine(int channels, int samples, double hz,
                                               double sampleRate = testRate)
{
    return share(SyntheticAudio::sine(hz, sampleRate, samples, channels));
}

inline BufferLoopPlayer::SharedBuffer makeConstant(int channels, int samples, float value)
{
    return makeBuffer(channels, samples, [=](int, int) { return value; });
}

// A ramp from 0 towards 1: every output sample tells the position it was read at (the cubic
// interpolation is exact on a straight line), as position = value * samples.
inline BufferLoopPlayer::SharedBuffer makeRamp(int channels, int samples)
{
    return makeBuffer(channels, samples,
                      [=](int, int i) { return static_cast<float>(i) / static_cast<float>(samples); });
}

// A player at 48 kHz output with the given audio installed at its sample rate.
inline void load(BufferLoopPlayer& player, BufferLoopPlayer::SharedBuffer audio, double sampleRate = testRate)
{
    player.prepare(testRate, 512);
    player.installBuffer(std::move(audio), sampleRate);
}

// The settings records the processor hands the player every block, kept between changes so a test
// changes one value and applies them all, as a block would.
struct Settings
{
    BufferLoopPlayer::VoiceSettings voice;
    BufferLoopPlayer::SequencerSettings sequencer;
    BufferLoopPlayer::EffectSettings effects;

    void apply(BufferLoopPlayer& player)
    {
        player.applyVoiceSettings(voice);
        player.applySequencerAndEffectSettings(sequencer, effects);
        // Edges happen once.
        voice.evenSlices = 0;
        sequencer.randomizeOrder = false;
        effects.sequencerSwitchedOff = false;
    }
};

// Renders `total` samples in blocks of `blockSize` into a fresh buffer.
inline juce::AudioBuffer<float> render(BufferLoopPlayer& player, int total, int blockSize, int channels = 2)
{
    juce::AudioBuffer<float> out(channels, total);
    out.clear();
    for (int start = 0; start < total; start += blockSize)
        player.processBlock(out, start, std::min(blockSize, total - start));
    return out;
}

// Renders [from, to) of `out` in blocks of `blockSize`, so a test can act between calls on one timeline.
inline void renderRange(BufferLoopPlayer& player, juce::AudioBuffer<float>& out, int from, int to,
                        int blockSize = 500)
{
    for (int start = from; start < to; start += blockSize)
        player.processBlock(out, start, std::min(blockSize, to - start));
}

// One-millisecond crossfades, and a stutter of four repeats a beat (6000 samples apart at 120 BPM
// and 48 kHz) whose repeats fade in over one millisecond: each repeat is heard alone almost at once.
inline void useShortFadeStutter(BufferLoopPlayer& player, Settings& settings, int repeats)
{
    settings.voice.crossfadeSeconds = 0.0f;
    settings.effects.stutter.crossfadeMs = 1.0f;
    settings.effects.stutter.rate = 4.0f;
    settings.effects.stutter.times = repeats;
    settings.apply(player);
}

inline float largestStep(const juce::AudioBuffer<float>& audio, int channel, int from = 1, int to = -1)
{
    if (to < 0)
        to = audio.getNumSamples();
    float largest = 0.0f;
    for (int i = std::max(1, from); i < to; ++i)
        largest = std::max(largest, std::abs(audio.getSample(channel, i) - audio.getSample(channel, i - 1)));
    return largest;
}

inline bool allFinite(const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite(audio.getSample(c, i)))
                return false;
    return true;
}

inline BufferLoopPlayer::PlayHead currentHead(const BufferLoopPlayer& player)
{
    return player.getPlaybackSnapshot().current.head;
}
} // namespace PlayerTestSupport
