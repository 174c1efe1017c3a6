#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

// A value one thread publishes and any thread reads, without either of them taking a lock: the
// writer never waits, a reader retries while a write is under way. Writers must be serialised by
// the caller. Every word is an atomic, so a reader that overlaps a write copies only atomics and
// throws the copy away.
template <typename T> class PublishedValue
{
public:
    void publish(const T& value) noexcept
    {
        std::array<std::uint64_t, numWords> staging;
        staging.back() = 0; // the padding past the value's last byte
        std::memcpy(staging.data(), &value, sizeof(T));
        // Each word's release store keeps the odd count before it, so a reader that sees any new
        // word also sees that a write began. (Thread sanitizer builds cannot check standalone
        // fences, so the ordering rides on the words themselves.)
        const std::uint32_t start = sequence.load(std::memory_order_relaxed);
        sequence.store(start + 1, std::memory_order_relaxed);
        for (size_t i = 0; i < numWords; ++i)
            words[i].store(staging[i], std::memory_order_release);
        sequence.store(start + 2, std::memory_order_release);
    }

    T read() const noexcept
    {
        static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>);
        std::array<std::uint64_t, numWords> staging;
        for (int attempt = 0;; ++attempt)
        {
            const std::uint32_t before = sequence.load(std::memory_order_acquire);
            if ((before & 1u) == 0u)
            {
                for (size_t i = 0; i < numWords; ++i)
                    staging[i] = words[i].load(std::memory_order_acquire);
                if (sequence.load(std::memory_order_relaxed) == before)
                    break;
            }
            if (attempt > 64)
                std::this_thread::yield(); // the writer was preempted mid-write
        }
        T value;
        std::memcpy(static_cast<void*>(&value), staging.data(), sizeof(T));
        return value;
    }

private:
    static constexpr size_t wordsFor(size_t bytes) noexcept
    {
        return (bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
    }
    static constexpr size_t numWords = wordsFor(sizeof(T));

    std::atomic<std::uint32_t> sequence{0};
    std::array<std::atomic<std::uint64_t>, numWords> words{};
};
