#pragma once

#include "loading/PreloadResult.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

// Loads one file off the audio and message threads (SampleLoader: decode, tempo, hash, slices) and
// posts exactly one PreloadResult to the message thread. It holds no reference to its owner, so a worker that
// is replaced can finish on its own: retire() asks it to stop and lets it go; it then never delivers.
class FilePreloadThread : public juce::Thread
{
public:
    using CompletionHandler = std::function<void(std::shared_ptr<PreloadResult>)>;

    FilePreloadThread(const juce::File& fileToLoad, int defaultNumSlices, CompletionHandler onComplete,
                      juce::int64 requestId);

    // Waits for run() to end (it checks for a stop request between chunks of work); never kills.
    ~FilePreloadThread() override;

    void run() override;

    // Drops the result when the worker was asked to stop; otherwise posts it with callAsync.
    void postResult(std::shared_ptr<PreloadResult> result);

    // Message thread. Stops delivery at once (also of a result already posted but not yet handled),
    // asks the worker to exit and hands it to a short-lived reaper, so the caller never blocks.
    static void retire(std::unique_ptr<FilePreloadThread> worker);

    const juce::File fileToLoad;
    const int defaultNumSlices;
    const juce::int64 requestId;

private:
    CompletionHandler onComplete;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    juce::AudioFormatManager formats;

    JUCE_DECLARE_NON_COPYABLE(FilePreloadThread)
};
