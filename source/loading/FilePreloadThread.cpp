#include "loading/FilePreloadThread.h"

#include "loading/SampleLoader.h"

#include <thread>

FilePreloadThread::FilePreloadThread(const juce::File& file, int numSlices, CompletionHandler handler,
                                     juce::int64 id)
    : juce::Thread("FilePreloadThread"), fileToLoad(file), defaultNumSlices(numSlices), requestId(id),
      onComplete(std::move(handler))
{
    // The worker's own formats: a retired worker must not reach into a processor that may be gone.
    formats.registerBasicFormats();
}

FilePreloadThread::~FilePreloadThread()
{
    signalThreadShouldExit();
    waitForThreadToExit(-1);
}

void FilePreloadThread::retire(std::unique_ptr<FilePreloadThread> worker)
{
    if (worker == nullptr)
        return;
    worker->cancelled->store(true);
    worker->signalThreadShouldExit();
    if (!worker->isThreadRunning())
        return; // destroying a finished worker does not wait

    // A plain detached thread: JUCE's self-deleting launched thread can free its own lock while
    // the thread that started it still holds it.
    std::shared_ptr<FilePreloadThread> owned(worker.release());
    std::thread([owned] { owned->waitForThreadToExit(-1); }).detach();
}

void FilePreloadThread::run()
{
    auto result = std::make_shared<PreloadResult>(
        SampleLoader::load(formats, fileToLoad, defaultNumSlices, [this] { return threadShouldExit(); }));
    result->requestId = requestId;
    postResult(std::move(result));
}

void FilePreloadThread::postResult(std::shared_ptr<PreloadResult> result)
{
    if (threadShouldExit())
        return;
    // The flag is checked again on the message thread: a worker retired after posting stays silent.
    juce::MessageManager::callAsync(
        [handler = onComplete, result = std::move(result), cancelled = cancelled]
        {
            if (!cancelled->load() && handler)
                handler(result);
        });
}
