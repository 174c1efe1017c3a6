#pragma once

#include <atomic>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The player's lock. Every holder keeps it only for pointer and scalar exchanges or for bounded
// work (the audio thread for a render), so a waiter spins briefly instead of sleeping in the
// kernel, and yields only if the holder was preempted.
class PlayerLock
{
public:
    void lock() noexcept
    {
        for (;;)
        {
            if (!locked.exchange(true, std::memory_order_acquire))
                return;
            for (int spin = 0; locked.load(std::memory_order_relaxed); ++spin)
            {
                if (spin < spinsBeforeYield)
                    pause();
                else
                    std::this_thread::yield();
            }
        }
    }

    bool try_lock() noexcept { return !locked.exchange(true, std::memory_order_acquire); }
    void unlock() noexcept { locked.store(false, std::memory_order_release); }

private:
    static constexpr int spinsBeforeYield = 2000; // a few microseconds

    static void pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }

    std::atomic<bool> locked{false};
};
