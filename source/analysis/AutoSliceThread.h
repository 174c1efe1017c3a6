#pragma once

#include "analysis/AutoSliceBoundaries.h"
#include "analysis/WorkerDeliveryGate.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

// Finds slice boundaries on the hits of a break in the background. The result reaches the owner's
// completion callback on the message thread, unless the owner has released the callback (it is held
// weakly) or the worker was asked to exit. The worker polls for exit often enough to end by itself
// well within a second, so owners stop it with signalThreadShouldExit() + waitForThreadToExit().
class AutoSliceThread : public juce::Thread
{
public:
    using Completion = std::function<void(const AutoSliceResult&)>;

    using SharedAudio = std::shared_ptr<const juce::AudioBuffer<float>>;

    // `audio` is the break `samples` come from, where boundaries find their zero crossings (its
    // channels mixed); it is only read. Without it they find them in `samples`.
    AutoSliceThread(std::vector<double> samples, double sampleRate, Onsets::SliceAnalyzerOptions options,
                    std::weak_ptr<Completion> onComplete);
    AutoSliceThread(std::vector<double> samples, SharedAudio audio, double sampleRate,
                    Onsets::SliceAnalyzerOptions options, std::weak_ptr<Completion> onComplete);
    ~AutoSliceThread() override;

    // Channel 0 of a buffer as doubles, the form the analysis works on.
    static std::vector<double> firstChannel(const juce::AudioBuffer<float>& buffer);

    void run() override;

private:
    std::vector<double> samples;
    SharedAudio audio;
    double sampleRate;
    Onsets::SliceAnalyzerOptions options;
    std::weak_ptr<Completion> onComplete;
    WorkerDeliveryGate gate{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AutoSliceThread)
};
