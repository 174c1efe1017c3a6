/*
 * Runs one search on its own thread and passes the outcome on through the message queue. The
 * thread's exit flag ends the search itself; the shared cancelled flag is read just before the
 * handler would be called.
 */
#include "loading/BreakSearchThread.h"

#include <thread>

BreakSearchThread::BreakSearchThread(BreakSearch::Target t, std::vector<juce::File> f, BreakSearch::Bounds b,
                                     CompletionHandler handler)
    : juce::Thread("BreakSearchThread"), target(std::move(t)), folders(std::move(f)), bounds(b),
      onComplete(std::move(handler))
{
}

BreakSearchThread::~BreakSearchThread()
{
    signalThreadShouldExit();
    waitForThreadToExit(-1);
}

void BreakSearchThread::retire(std::unique_ptr<BreakSearchThread> worker)
{
    if (worker == nullptr)
        return;
    worker->cancelled->store(true);
    worker->signalThreadShouldExit();
    if (!worker->isThreadRunning())
        return;
    // The lambda's copy keeps the worker alive until its run has ended, sparing the caller the
    // wait.
    std::shared_ptr<BreakSearchThread> owned(worker.release());
    std::thread([owned] { owned->waitForThreadToExit(-1); }).detach();
}

void BreakSearchThread::run()
{
    const auto outcome = BreakSearch::run(target, folders, bounds, [this] { return threadShouldExit(); });
    if (threadShouldExit())
        return;
    // Captures copies and not this, since the worker may be destroyed before the message is
    // handled.
    juce::MessageManager::callAsync(
        [handler = onComplete, outcome, cancelledFlag = cancelled]
        {
            if (!cancelledFlag->load() && handler)
                handler(outcome);
        });
}
