/*
 * Tests a slot through which one thread hands a large value to another. A writer publishes rising
 * numbers while the reader checks that each value it gets is whole and not older than the last; a
 * second test covers the unwritten slot and repeated writes.
 */
#include "engine/PublishedValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Forty words holding one number: if two writes were mixed in a read, some word would differ from
// the first.
struct Words
{
    std::array<std::uint64_t, 40> values{};
};

Words filledWith(std::uint64_t value)
{
    Words words;
    words.values.fill(value);
    return words;
}

// A reader must get one whole write or another, never a mix, however the two threads interleave.
TEST(PublishedValueThreads, ReadersNeverSeeHalfOfAWrite)
{
    PublishedValue<Words> slot;
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            // Starts at 1, as an unwritten slot reads as zero, and only rises, so a smaller number
            // in a later read means the reader went back.
            for (std::uint64_t i = 1; i <= 200000; ++i)
                slot.publish(filledWith(i));
            done = true;
        });
    int torn = 0, reads = 0;
    std::uint64_t last = 0;
    bool wentBack = false;
    while (!done)
    {
        const auto words = slot.read();
        ++reads;
        for (const auto value : words.values)
            torn += value != words.values.front() ? 1 : 0;
        wentBack = wentBack || words.values.front() < last;
        last = words.values.front();
    }
    writer.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_FALSE(wentBack) << "a later read saw an earlier write";
    EXPECT_EQ(slot.read().values.back(), 200000u);
}

TEST(PublishedValue, ReadsZeroBeforeTheFirstWriteAndTheLastWriteAfter)
{
    PublishedValue<Words> slot;
    EXPECT_EQ(slot.read().values.front(), 0u) << "unwritten reads as zero";
    slot.publish(filledWith(1));
    slot.publish(filledWith(7));
    const auto words = slot.read();
    EXPECT_EQ(words.values.front(), 7u);
    EXPECT_EQ(words.values.back(), 7u);
}
} // namespace
