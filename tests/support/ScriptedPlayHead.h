#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// A host transport the test scripts: tempo, playing flag and musical position. Like most hosts it
// reports each block's position from the samples played since the last tempo change or jump.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    bool available = true;
    bool reportPpq = true;
    bool reportBpm = true;

    explicit ScriptedPlayHead(double rate = 48000.0) : sampleRate(rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!available)
            return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        if (reportBpm)
            info.setBpm(bpm);
        if (reportPpq)
            info.setPpqPosition(ppq());
        return info;
    }

    void play(bool shouldPlay) { playing = shouldPlay; }
    bool isPlaying() const { return playing; }

    void setTempo(double newBpm)
    {
        jumpTo(ppq());
        bpm = newBpm;
    }
    double tempo() const { return bpm; }

    void jumpTo(double position)
    {
        anchorPpq = position;
        anchorSample = playedSamples;
    }

    // Called after each block: a playing transport moves on by the block.
    void advance(int numSamples)
    {
        if (playing)
            playedSamples += numSamples;
    }

    double ppq() const
    {
        return anchorPpq + static_cast<double>(playedSamples - anchorSample) * bpm / 60.0 / sampleRate;
    }

private:
    double sampleRate;
    double bpm = 120.0;
    bool playing = false;
    double anchorPpq = 0.0;
    int64_t anchorSample = 0;
    int64_t playedSamples = 0;
};
