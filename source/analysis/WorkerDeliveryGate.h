#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// Closes when the worker is asked to exit, so a result it already posted to the message thread
// is dropped there instead of delivered.
class WorkerDeliveryGate : private juce::Thread::Listener
{
public:
    explicit WorkerDeliveryGate(juce::Thread& worker);
    ~WorkerDeliveryGate() override;

    // Held by posted messages; true while the worker has not been asked to exit.
    std::shared_ptr<const std::atomic<bool>> token() const { return open; }

private:
    void exitSignalSent() override;

    juce::Thread& worker;
    std::shared_ptr<std::atomic<bool>> open;
};
