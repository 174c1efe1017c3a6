/*
 * Runs one AutoSliceBoundaries::compute on a background thread and posts its result to the message
 * thread. The inputs are held as members for the length of the run, and the completion only
 * weakly, so a receiver that has gone away is not called. Destroying the object asks the job to
 * stop and waits for it.
 */
#include "analysis/AutoSliceThread.h"

#include <juce_events/juce_events.h>

#include <cmath>

AutoSliceThread::AutoSliceThread(std::vector<double> samplesToUse, SharedAudio audioToUse, double rate,
                                 Onsets::SliceAnalyzerOptions optionsToUse,
                                 std::weak_ptr<Completion> completion)
    : juce::Thread("AutoSliceThread"), samples(std::move(samplesToUse)), audio(std::move(audioToUse)),
      sampleRate(rate > 0.0 && std::isfinite(rate) ? rate : 44100.0), options(std::move(optionsToUse)),
      onComplete(std::move(completion))
{
}

AutoSliceThread::AutoSliceThread(std::vector<double> samplesToUse, double rate,
                                 Onsets::SliceAnalyzerOptions optionsToUse,
                                 std::weak_ptr<Completion> completion)
    : AutoSliceThread(std::move(samplesToUse), nullptr, rate, std::move(optionsToUse), std::move(completion))
{
}

// run reads the members through this, so they must not go before it has returned; -1 waits without
// a time limit.
AutoSliceThread::~AutoSliceThread()
{
    // The job polls for exit, so this wait is short and the thread is never killed.
    signalThreadShouldExit();
    waitForThreadToExit(-1);
}

std::vector<double> AutoSliceThread::firstChannel(const juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1)
        return {};
    const float* data = buffer.getReadPointer(0);
    return std::vector<double>(data, data + buffer.getNumSamples());
}

void AutoSliceThread::run()
{
    const auto exitRequested = [this] { return threadShouldExit(); };
    // Without separate audio, boundaries snap on the samples themselves.
    auto result = audio == nullptr
                      ? AutoSliceBoundaries::compute(samples, sampleRate, options, exitRequested)
                      : AutoSliceBoundaries::compute(samples, *audio, sampleRate, options, exitRequested);
    if (!result || threadShouldExit())
        return;

    // Captures copies and not this, because the message may run after the thread object is gone,
    // and the callback itself may destroy it, as AutoSliceCoordinator::finished does.
    juce::MessageManager::callAsync(
        [completion = onComplete, open = gate.token(), delivered = std::move(*result)]
        {
            if (!open->load())
                return;
            if (auto callback = completion.lock())
                if (*callback)
                    (*callback)(delivered);
        });
}
