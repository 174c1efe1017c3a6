#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while armed. The test binary replaces the
// global operator new, so any allocation inside an armed scope is seen.
namespace AllocationCounter
{
void arm() noexcept;
void disarm() noexcept;
size_t count() noexcept;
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
