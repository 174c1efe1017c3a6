#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

// Holds audio buffers that the audio thread has stopped using, so that their memory is freed later
// on another thread instead of inside the audio callback. Fixed capacity: adding never allocates.
// Not thread-safe on its own; the owner guards it with its lock.
class BufferReleasePool
{
public:
    using SharedBuffer = std::shared_ptr<const juce::AudioBuffer<float>>;
    static constexpr int capacity = 64;

    // Takes the reference; returns false (and leaves `buffer` untouched) when the pool is full.
    bool add(SharedBuffer& buffer) noexcept
    {
        if (count >= capacity)
            return false;
        slots[static_cast<size_t>(count++)] = std::move(buffer);
        return true;
    }

    bool isFull() const noexcept { return count >= capacity; }
    int size() const noexcept { return count; }

    // Moves every held reference into `out` (which the caller destroys outside its lock).
    void moveAllInto(std::array<SharedBuffer, capacity>& out) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[static_cast<size_t>(i)] = std::move(slots[static_cast<size_t>(i)]);
        count = 0;
    }

private:
    std::array<SharedBuffer, capacity> slots;
    int count = 0;
};
