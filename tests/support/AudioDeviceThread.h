#pragma once

#include "processor/VorloAudioProcessor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

// Calls the processor as an audio device does, from its own thread, until destroyed. It keeps the
// loudest sample since the last takePeak() and, up to a capacity allocated up front, the left
// channel of everything it rendered. A processor without a play head gets the device's: a stopped
// transport whose position counts the samples rendered, with no tempo of its own, as a host that
// is not playing reports it. A short MIDI message sent from another thread goes into the next block.
class AudioDeviceThread : public juce::Thread
{
public:
    static constexpr int blockSize = 256;

    explicit AudioDeviceThread(VorloAudioProcessor& p, int samplesToRecord = 0)
        : juce::Thread("audio device"), processor(p), recording(static_cast<size_t>(samplesToRecord)),
          ownPlayHead(p.getPlayHead() == nullptr)
    {
        if (ownPlayHead)
            processor.setPlayHead(&stoppedTransport);
        startThread();
    }

    ~AudioDeviceThread() override
    {
        signalThreadShouldExit();
        waitForThreadToExit(-1);
        if (ownPlayHead)
            processor.setPlayHead(nullptr);
    }

    // A controller, note or the like for the next block, at its first sample; a newer one sent before
    // that block replaces it.
    void sendShortMessage(juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
    {
        pendingMessage.store(1u << 24 | static_cast<uint32_t>(status) << 16 |
                             static_cast<uint32_t>(data1) << 8 | data2);
    }

    // The loudest sample since the last call.
    float takePeak() { return peak.exchange(0.0f); }

    // How many samples were rendered so far, recorded or not.
    juce::int64 renderedSamples() const { return rendered.load(std::memory_order_acquire); }

    // The recorded samples [from, to), clipped to what has been recorded.
    std::vector<float> recorded(juce::int64 from, juce::int64 to) const
    {
        const auto end = std::min({to, renderedSamples(), static_cast<juce::int64>(recording.size())});
        if (from >= end)
            return {};
        return {recording.begin() + from, recording.begin() + end};
    }

    void run() override
    {
        juce::AudioBuffer<float> out(2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(64);
        while (!threadShouldExit())
        {
            out.clear();
            midi.clear();
            if (const auto message = pendingMessage.exchange(0); message != 0)
                midi.addEvent(juce::MidiMessage(static_cast<int>(message >> 16 & 0xff),
                                                static_cast<int>(message >> 8 & 0xff),
                                                static_cast<int>(message & 0xff)),
                              0);
            processor.processBlock(out, midi);
            const float level = out.getMagnitude(0, 0, out.getNumSamples());
            if (level > peak.load())
                peak.store(level);
            const auto at = rendered.load(std::memory_order_relaxed);
            for (int i = 0; i < blockSize && at + i < static_cast<juce::int64>(recording.size()); ++i)
                recording[static_cast<size_t>(at + i)] = out.getSample(0, i);
            rendered.store(at + blockSize, std::memory_order_release);
            wait(2);
        }
    }

private:
    struct StoppedTransport : juce::AudioPlayHead
    {
        explicit StoppedTransport(const std::atomic<juce::int64>& samples) : rendered(samples) {}
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying(false);
            info.setTimeInSamples(rendered.load(std::memory_order_relaxed));
            return info;
        }
        const std::atomic<juce::int64>& rendered;
    };

    VorloAudioProcessor& processor;
    std::atomic<float> peak{0.0f};
    std::vector<float> recording;
    std::atomic<juce::int64> rendered{0};
    std::atomic<uint32_t> pendingMessage{0};
    StoppedTransport stoppedTransport{rendered};
    bool ownPlayHead;
};
