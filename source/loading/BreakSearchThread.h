#pragma once

#include "loading/BreakSearch.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

// Runs one BreakSearch off the message and audio threads and posts its outcome to the message
// thread. Like the preload worker it holds nothing of its owner: retire() stops it, and a retired
// search never delivers, not even an outcome already posted.
class BreakSearchThread : public juce::Thread
{
public:
    using CompletionHandler = std::function<void(const BreakSearch::Outcome&)>;

    BreakSearchThread(BreakSearch::Target target, std::vector<juce::File> folders, BreakSearch::Bounds bounds,
                      CompletionHandler onComplete);
    ~BreakSearchThread() override;

    void run() override;

    // Message thread; never blocks.
    static void retire(std::unique_ptr<BreakSearchThread> worker);

private:
    const BreakSearch::Target target;
    const std::vector<juce::File> folders;
    const BreakSearch::Bounds bounds;
    CompletionHandler onComplete;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

    JUCE_DECLARE_NON_COPYABLE(BreakSearchThread)
};
