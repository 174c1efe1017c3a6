#pragma once

#include <array>
#include <memory>
#include <vector>

// Holds shared objects (buffers, slice maps) that the audio thread has let go of, so that their
// memory is freed later on another thread instead of inside the audio callback. Fixed capacity:
// adding never allocates. Not thread-safe on its own; the owner guards it with its lock.
class ReleasePool
{
public:
    using Item = std::shared_ptr<const void>;
    static constexpr int capacity = 64;

    // Takes the reference; returns false (and leaves `item` untouched) when the pool is full.
    template <typename T> bool add(std::shared_ptr<T>& item) noexcept
    {
        if (count >= capacity)
            return false;
        slots[static_cast<size_t>(count++)] = std::move(item);
        return true;
    }

    bool isFull() const noexcept { return count >= capacity; }
    int size() const noexcept { return count; }

    // Moves every held reference into `out` (reserved by the caller, destroyed outside its lock).
    void moveAllInto(std::vector<Item>& out) noexcept
    {
        for (int i = 0; i < count; ++i)
            out.push_back(std::move(slots[static_cast<size_t>(i)]));
        count = 0;
    }

private:
    std::array<Item, capacity> slots;
    int count = 0;
};

// What a message-thread operation lets go of under the player's lock; reserved before locking and
// destroyed after unlocking.
using ReleaseList = std::vector<ReleasePool::Item>;
