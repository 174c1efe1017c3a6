#pragma once

#include "analysis/WorkerDeliveryGate.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

struct PitchPreserveResult
{
    bool success = false;
    std::shared_ptr<juce::AudioBuffer<float>> rendered; // never null; empty when the render failed
    float sourceBpm = 0.0f;
    float targetBpm = 0.0f;
    bool forPendingLoad = false;
    juce::int64 loadRequestId = 0;
};

// Renders a break at another tempo without changing its pitch, in the background. The result
// reaches the owner's completion callback on the message thread, unless the owner has released the
// callback (it is held weakly) or the worker was asked to exit. The render polls for exit between
// blocks, so owners stop it with signalThreadShouldExit() + waitForThreadToExit() and it ends by itself.
class PitchPreserveThread : public juce::Thread
{
public:
    using Completion = std::function<void(const PitchPreserveResult&)>;

    struct Job
    {
        juce::AudioBuffer<float> source;
        double sampleRate = 44100.0;
        double timeRatio = 1.0; // source tempo / target tempo
        float sourceBpm = 0.0f;
        float targetBpm = 0.0f;
        bool forPendingLoad = false;
        juce::int64 loadRequestId = 0;
    };

    PitchPreserveThread(Job job, std::weak_ptr<Completion> onComplete);
    ~PitchPreserveThread() override;

    void run() override;

private:
    Job job;
    std::weak_ptr<Completion> onComplete;
    WorkerDeliveryGate gate{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PitchPreserveThread)
};
