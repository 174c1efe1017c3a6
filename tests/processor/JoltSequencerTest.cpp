/*
 * Checks the sequence of slice indices that JoltSequencer draws: its length, its range, and
 * whether slices repeat within a block. Each test fills a sequencer with regenerate() from a
 * generator with a fixed seed, so a run can be repeated exactly. The result is then read entry by
 * entry or through fillPattern(), which fits stored entries to the slice count of the moment.
 * needsRegenerationFor() links the two by telling when the stored draw no longer suits that count.
 * The last tests cover the fixed capacity and drawing without heap allocation.
 */
#include "processor/JoltSequencer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace
{
// Copies the entries below size(), so the tests can sort and compare them without touching the
// sequencer.
std::vector<int> contents(const JoltSequencer& s)
{
    std::vector<int> out;
    for (int i = 0; i < s.size(); ++i)
        out.push_back(s[i]);
    return out;
}
} // namespace

TEST(JoltSequencer, WithoutReplacementEveryBlockOfSliceCountIsAPermutation)
{
    struct Case
    {
        int slices;
        int expectedLength;
    };
    // The length is 128 or the slice count, whichever is larger, so that 200 slices all get a
    // place. With 3 slices, 128 entries make 42 full blocks and a last one of 2.
    const Case cases[] = {{16, 128}, {3, 128}, {1, 128}, {7, 128}, {128, 128}, {200, 200}};

    std::mt19937 rng(1234);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slices);
        JoltSequencer sequencer;
        sequencer.regenerate(rng, c.slices, false);
        const auto seq = contents(sequencer);
        ASSERT_EQ(static_cast<int>(seq.size()), c.expectedLength);

        for (size_t start = 0; start < seq.size(); start += static_cast<size_t>(c.slices))
        {
            const auto end = std::min(seq.size(), start + static_cast<size_t>(c.slices));
            std::vector<int> block(seq.begin() + static_cast<std::ptrdiff_t>(start),
                                   seq.begin() + static_cast<std::ptrdiff_t>(end));
            // Sorting puts equal slices side by side, which is what adjacent_find looks for.
            std::sort(block.begin(), block.end());
            // A trailing partial block holds distinct slices; full blocks hold all of them.
            EXPECT_EQ(std::adjacent_find(block.begin(), block.end()), block.end()) << "block at " << start;
            if (end - start == static_cast<size_t>(c.slices))
            {
                std::vector<int> all(static_cast<size_t>(c.slices));
                std::iota(all.begin(), all.end(), 0);
                EXPECT_EQ(block, all) << "block at " << start;
            }
        }
    }
}

TEST(JoltSequencer, WithReplacementDrawsInRangeAndRepeats)
{
    std::mt19937 rng(99);
    JoltSequencer sequencer;
    sequencer.regenerate(rng, 16, true);
    const auto seq = contents(sequencer);
    ASSERT_EQ(seq.size(), 128u);
    EXPECT_TRUE(std::all_of(seq.begin(), seq.end(), [](int v) { return v >= 0 && v < 16; }));

    // 128 draws from 16 values with every 16-block a permutation is what "without" gives; with
    // replacement some first block almost surely repeats a slice. Look at all eight blocks.
    bool anyRepeat = false;
    for (size_t start = 0; start < seq.size(); start += 16)
    {
        std::vector<int> block(seq.begin() + static_cast<std::ptrdiff_t>(start),
                               seq.begin() + static_cast<std::ptrdiff_t>(start + 16));
        // If all 16 values are equally likely, a block of 16 draws is free of repeats about once
        // in a million (16! / 16^16), so eight such blocks in a row are out of the question.
        std::sort(block.begin(), block.end());
        anyRepeat = anyRepeat || std::adjacent_find(block.begin(), block.end()) != block.end();
    }
    EXPECT_TRUE(anyRepeat);
}

TEST(JoltSequencer, NoSlicesGivesAnEmptySequence)
{
    std::mt19937 rng(5);
    JoltSequencer sequencer;
    sequencer.regenerate(rng, 16, false);
    // The sequence is filled first, so the next call has to clear old entries and not just leave
    // an empty one empty.
    ASSERT_FALSE(sequencer.empty());
    sequencer.regenerate(rng, 0, false);
    EXPECT_TRUE(sequencer.empty());
    EXPECT_TRUE(sequencer.needsRegenerationFor(4));
}

TEST(JoltSequencer, RegeneratesWhenDrawnForFarFewerSlices)
{
    std::mt19937 rng(7);
    JoltSequencer sequencer;
    sequencer.regenerate(rng, 8, false); // entries 0..7

    struct Case
    {
        int slices;
        bool regenerate;
    };
    // The limit is twice the count of the draw: entries drawn for 8 slices still serve 15 but not
    // 16. Fewer slices need no new draw, because fillPattern() brings the entries into range.
    const Case cases[] = {{8, false}, {9, false}, {15, false}, {16, true}, {32, true}, {4, false}};
    for (const auto& c : cases)
        EXPECT_EQ(sequencer.needsRegenerationFor(c.slices), c.regenerate) << c.slices;
}

TEST(JoltSequencer, PatternsArePrefixesClampedToTheSliceCount)
{
    std::mt19937 rng(11);
    JoltSequencer sequencer;
    sequencer.regenerate(rng, 16, false);

    int four[4];
    int eight[8];
    sequencer.fillPattern(4, 16, four);
    sequencer.fillPattern(8, 16, eight);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(four[j], eight[j]);
    // Entries drawn for 16 slices are all valid for 16, so the pattern must hand them on
    // unchanged.
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(eight[j], sequencer[j]);

    // The same sequence read for fewer slices never yields an invalid index.
    int clamped[16];
    // The stored entries go up to 15 while only 0 to 2 are valid here.
    sequencer.fillPattern(16, 3, clamped);
    for (int v : clamped)
        EXPECT_TRUE(v >= 0 && v < 3);
}

TEST(JoltSequencer, HugeSliceCountsStayWithinCapacity)
{
    std::mt19937 rng(3);
    JoltSequencer sequencer;
    // With twice as many slices as places, not every slice can occur; the length stops at capacity
    // and the values still stay below the slice count.
    sequencer.regenerate(rng, JoltSequencer::capacity * 2, false);
    EXPECT_EQ(sequencer.size(), JoltSequencer::capacity);
    for (int i = 0; i < sequencer.size(); ++i)
        ASSERT_LT(sequencer[i], JoltSequencer::capacity * 2);
}

TEST(JoltSequencer, RegeneratingDoesNotAllocate)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    std::mt19937 rng(42);
    JoltSequencer sequencer;
    {
        // Armed only after the generator and the sequencer exist, so what is counted comes from
        // regenerate() alone. The count is read once the scope has closed.
        AllocationCounter::ScopedArm arm;
        // The counts rise to full capacity before falling to 0, so storage that grew on demand
        // would be caught.
        for (int slices : {1, 16, 128, 1000, JoltSequencer::capacity, 0})
        {
            sequencer.regenerate(rng, slices, false);
            sequencer.regenerate(rng, slices, true);
        }
    }
    EXPECT_EQ(AllocationCounter::count(), 0u);
}
