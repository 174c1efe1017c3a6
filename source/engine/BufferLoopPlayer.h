#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Placeholder while the slice player is being built; renders silence.
class BufferLoopPlayer
{
public:
    void prepare(double sampleRate, int maximumBlockSize)
    {
        const juce::ScopedLock sl(lock);
        deviceSampleRate = sampleRate;
        juce::ignoreUnused(maximumBlockSize);
    }

    void releaseResources() {}
    void processBlock(juce::AudioBuffer<float>&) { const juce::ScopedLock sl(lock); }
    void resetPlaybackStateUnlocked() {}
    void setSequencerEnabled(bool, bool) {}

    juce::CriticalSection& getLock() noexcept { return lock; }

    bool skipNextSequencerStep = false;

private:
    juce::CriticalSection lock;
    double deviceSampleRate = 0.0;
};
