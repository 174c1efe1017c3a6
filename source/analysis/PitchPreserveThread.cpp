/*
 * Runs one render job on its own thread and posts the result to the message thread. The
 * constructor cleans the job's audio, run() renders it and copies the job's tempos and load id
 * into the result, so the owner can match it to its request.
 */
#include "analysis/PitchPreserveThread.h"

#include "analysis/PitchPreserveRenderer.h"

#include <juce_events/juce_events.h>

#include <cmath>

PitchPreserveThread::PitchPreserveThread(Job jobToDo, std::weak_ptr<Completion> completion)
    : juce::Thread("PitchPreserveThread"), job(std::move(jobToDo)), onComplete(std::move(completion))
{
    // A non-finite sample would spread through the stretcher's windows into the whole render.
    for (int ch = 0; ch < job.source.getNumChannels(); ++ch)
    {
        float* data = job.source.getWritePointer(ch);
        for (int i = 0; i < job.source.getNumSamples(); ++i)
            if (!std::isfinite(data[i]))
                data[i] = 0.0f;
    }
}

PitchPreserveThread::~PitchPreserveThread()
{
    // The render polls for exit, so this wait is short and the thread is never killed.
    signalThreadShouldExit();
    // -1 waits without a limit: run() uses the job, which must outlive it.
    waitForThreadToExit(-1);
}

void PitchPreserveThread::run()
{
    if (threadShouldExit())
        return;

    auto rendered = PitchPreserveRenderer::render(job.source, job.sampleRate, job.timeRatio,
                                                  [this] { return threadShouldExit(); });
    if (rendered == nullptr || threadShouldExit())
        return;

    PitchPreserveResult result;
    // Read before the buffer is moved away on the next line.
    result.success = rendered->getNumSamples() > 0;
    result.rendered = std::move(rendered);
    result.sourceBpm = job.sourceBpm;
    result.targetBpm = job.targetBpm;
    result.forPendingLoad = job.forPendingLoad;
    result.loadRequestId = job.loadRequestId;

    // Captures values and not this, because the message may run after the thread object is gone.
    juce::MessageManager::callAsync(
        [completion = onComplete, open = gate.token(), delivered = std::move(result)]
        {
            if (!open->load())
                return;
            // The lock keeps the callback alive during the call, even if its owner releases it
            // meanwhile.
            if (auto callback = completion.lock())
                if (*callback)
                    (*callback)(delivered);
        });
}
