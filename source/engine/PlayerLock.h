#pragma once

#include <chrono>
#include <pthread.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The player's lock. Every holder keeps it only for pointer and scalar exchanges or for bounded
// work (the audio thread for a render), so a waiter first spins briefly. After that it sleeps on a
// priority-inheriting mutex: a message thread preempted while holding the lock then runs at the
// audio thread's priority until it lets go, instead of making a real-time audio thread wait for
// the scheduler to come back to it.
class PlayerLock
{
public:
    // A thread that wants to know how long it waits for the lock (the bench's audio thread)
    // installs one for itself. Only acquisitions that found the lock taken read the clock, so an
    // uncontended lock costs nothing more.
    class WaitLog
    {
    public:
        virtual ~WaitLog() = default;
        virtual void waited(std::chrono::nanoseconds duration) noexcept = 0;
    };

    static void logWaitsOfThisThread(WaitLog* log) noexcept { waitLogOfThisThread = log; }

    PlayerLock() noexcept
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        pthread_mutex_init(&mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~PlayerLock() { pthread_mutex_destroy(&mutex); }

    PlayerLock(const PlayerLock&) = delete;
    PlayerLock& operator=(const PlayerLock&) = delete;

    void lock() noexcept
    {
        if (try_lock())
            return;
        WaitLog* const log = waitLogOfThisThread;
        const auto start =
            log != nullptr ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        waitForLock();
        if (log != nullptr)
            log->waited(std::chrono::steady_clock::now() - start);
    }

    bool try_lock() noexcept { return pthread_mutex_trylock(&mutex) == 0; }
    void unlock() noexcept { pthread_mutex_unlock(&mutex); }

private:
    static constexpr int spinsBeforeSleeping = 200; // a few microseconds

    void waitForLock() noexcept
    {
        for (int spin = 0; spin < spinsBeforeSleeping; ++spin)
        {
            pause();
            if (try_lock())
                return;
        }
        pthread_mutex_lock(&mutex);
    }

    static void pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }

    static inline thread_local WaitLog* waitLogOfThisThread = nullptr;

    pthread_mutex_t mutex;
};
