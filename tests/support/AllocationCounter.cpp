/*
 * Replaces the global operator new and delete with versions built on malloc and free that count
 * calls while the current thread is armed. The array, nothrow, sized and aligned forms all end in
 * the same few helpers. Call arm(), run the code under test, then read the counts on that same
 * thread.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Thread-local like both counters, so work on other threads neither shows up in a test's counts
// nor needs locking.
thread_local bool armed = false;
thread_local size_t allocations = 0;
thread_local size_t frees = 0;

[[maybe_unused]] void release(void* p) noexcept
{
    // Deleting null is legal and frees nothing, so it is not counted.
    if (armed && p != nullptr)
        ++frees;
    std::free(p);
}

[[maybe_unused]] void* allocate(std::size_t size)
{
    if (armed)
        ++allocations;
    // operator new must return a non-null pointer even for size 0, whereas malloc(0) may return
    // null; hence one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

[[maybe_unused]] void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (armed)
        ++allocations;
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 40 bytes at alignment 32
    // become 64, and 0 bytes become 32.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace AllocationCounter
{
// Starts from zero each time, so arming again discards the earlier counts.
void arm() noexcept
{
    allocations = 0;
    frees = 0;
    armed = true;
}

void disarm() noexcept
{
    // The counts are kept, so they can be read after disarming.
    armed = false;
}

size_t count() noexcept
{
    return allocations;
}

size_t freeCount() noexcept
{
    return frees;
}

bool available() noexcept
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}
} // namespace AllocationCounter

// Sanitizer runtimes provide their own allocator hooks; counting is only done in plain builds.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        // The nothrow form reports failure as null, so the bad_alloc must not leave this noexcept
        // function.
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    release(p);
}
#endif
