#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

// One deferred host notification.
struct PendingParameterChange
{
    enum State : int
    {
        empty = 0,
        setValue = 1,
        setValueAsGesture = 2
    };

    int state = empty;
    float normalisedValue = 0.0f;
    juce::RangedAudioParameter* parameter = nullptr;
    // The state restore the change was derived after; older ones are stale once a restore ends.
    uint32_t restoreGeneration = 0;
};

// Lock-free single-producer (audio thread) single-consumer (message-thread timer) ring.
// A full ring drops the new change, so the audio thread never waits.
class DeferredParameterQueue
{
public:
    static constexpr uint64_t capacity = 32;

    // Producer side. Returns false when the change was dropped.
    bool push(juce::RangedAudioParameter* parameter, float normalisedValue, bool asGesture,
              uint32_t restoreGeneration = 0) noexcept
    {
        if (parameter == nullptr)
            return false;

        const auto write = pendingWrite.load(std::memory_order_relaxed);
        const auto next = (write + 1) % capacity;
        if (next == pendingRead.load(std::memory_order_acquire))
            return false;

        auto& slot = slots[static_cast<size_t>(write)];
        slot.state = asGesture ? PendingParameterChange::setValueAsGesture : PendingParameterChange::setValue;
        slot.normalisedValue = normalisedValue;
        slot.parameter = parameter;
        slot.restoreGeneration = restoreGeneration;
        pendingWrite.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side: hands every queued change, oldest first, to deliver(const PendingParameterChange&).
    template <typename Deliver> void drain(Deliver&& deliver)
    {
        const auto end = pendingWrite.load(std::memory_order_acquire);
        auto read = pendingRead.load(std::memory_order_relaxed);
        while (read != end)
        {
            auto& slot = slots[static_cast<size_t>(read)];
            if (slot.state != PendingParameterChange::empty && slot.parameter != nullptr)
                deliver(static_cast<const PendingParameterChange&>(slot));
            slot = {};
            read = (read + 1) % capacity;
        }
        pendingRead.store(end, std::memory_order_release);
    }

private:
    std::array<PendingParameterChange, capacity> slots{};
    std::atomic<uint64_t> pendingWrite{0};
    std::atomic<uint64_t> pendingRead{0};
};
