#pragma once

#include <cstddef>

// Counts heap allocations and frees made on the calling thread while armed. The test binary
// replaces the global operator new and delete, so any of them inside an armed scope is seen.
namespace AllocationCounter
{
void arm() noexcept;
void disarm() noexcept;
size_t count() noexcept;
size_t freeCount() noexcept;
// False in sanitizer builds, whose runtimes own operator new.
bool available() noexcept;

struct ScopedArm
{
    ScopedArm() noexcept { arm(); }
    ~ScopedArm() { disarm(); }
    ScopedArm(const ScopedArm&) = delete;
    ScopedArm& operator=(const ScopedArm&) = delete;
};
} // namespace AllocationCounter
