/*
 * Checks how BufferBank keeps replaced audio available while it may still be read. The main buffer
 * is found under id 0; retiring it moves the old audio to an alternate with an id of its own.
 * Alternates that are no longer in use go to a pool, and draining the pool hands them to a
 * ReleaseList, so collecting has to come before draining.
 */
#include "engine/BufferBank.h"
#include "support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

using PlayerTestSupport::makeConstant;

TEST(BufferBank, RetiringKeepsTheOldAudioUnderANewId)
{
    struct Case
    {
        const char* name;
        int mainSamples; // 0: nothing loaded
        int alreadyRetired;
        int expectedId;
        int expectedAlternates;
    };
    const Case cases[] = {
        {"the first swap", 100, 0, 1, 1},
        {"a later swap gets the next id", 100, 2, 3, 3},
        {"empty audio is not kept, its id is used up", 0, 0, 0, 0},
        {"no room left", 100, BufferBank::maxAlternateBuffers, 0, BufferBank::maxAlternateBuffers},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferBank bank;
        ReleaseList released;
        // Loaded first so that each retirement in the loop has audio to keep; from an empty bank
        // the first would keep nothing.
        bank.replaceMain(makeConstant(1, 100, 0.5f), released);
        for (int i = 0; i < c.alreadyRetired; ++i)
            bank.retireMainFor(makeConstant(1, 100, 0.5f), released);
        // Replacing, unlike retiring, adds no alternate: with two retired before, the count is 3
        // only after the retirement below.
        bank.replaceMain(makeConstant(1, c.mainSamples, 0.25f), released);
        const auto* before = bank.find(0);

        // An id of 0 means the old audio was not kept. The new main buffer is installed even so,
        // as the length of 50 shows in every case.
        const int id = bank.retireMainFor(makeConstant(2, 50, 1.0f), released);
        EXPECT_EQ(id, c.expectedId);
        EXPECT_EQ(bank.alternateCount(), c.expectedAlternates);
        EXPECT_EQ(bank.mainLength(), 50);
        // The same pointer must come back, so the audio is moved and not copied. Id 0 is left out
        // because it now finds the new main buffer.
        if (id != 0)
        {
            EXPECT_EQ(bank.find(id), before);
        }
        EXPECT_EQ(bank.find(999), nullptr);
    }

    // The ids go on counting after an empty retirement.
    BufferBank bank;
    ReleaseList released;
    // The bank is empty, so this returns 0 but still uses up id 1, and the next retirement gets 2.
    EXPECT_EQ(bank.retireMainFor(makeConstant(1, 10, 0.0f), released), 0);
    EXPECT_EQ(bank.retireMainFor(makeConstant(1, 10, 0.0f), released), 2);
}

TEST(BufferBank, UnusedAlternatesGoToThePoolInOrder)
{
    struct Case
    {
        const char* name;
        // Places among the three alternates, counted from 1, not ids: place 1 stands for id 2 and
        // place 3 for id 4.
        std::vector<int> inUse;
        std::vector<int> expectedKept;
    };
    const Case cases[] = {
        {"all read", {1, 2, 3}, {1, 2, 3}},
        {"the middle one is done", {1, 3}, {1, 3}},
        {"none read", {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BufferBank bank;
        ReleaseList released;
        for (int i = 0; i < 4; ++i)
            bank.retireMainFor(makeConstant(1, 10, 0.0f), released);
        ASSERT_EQ(bank.alternateCount(), 3); // the bank starts empty: the first retirement keeps nothing
        const std::vector<int> ids = {bank.alternateId(0), bank.alternateId(1), bank.alternateId(2)};
        ASSERT_EQ(ids, (std::vector<int>{2, 3, 4}));

        std::vector<int> inUseIds;
        for (int k : c.inUse)
            inUseIds.push_back(ids[static_cast<size_t>(k - 1)]);
        // The predicate answers whether an id is still being read; alternates for which it returns
        // false leave the bank.
        bank.collectUnused([&](int id)
                           { return std::find(inUseIds.begin(), inUseIds.end(), id) != inUseIds.end(); });

        std::vector<int> kept;
        for (int i = 0; i < bank.alternateCount(); ++i)
            kept.push_back(bank.alternateId(i));
        std::vector<int> expected;
        for (int k : c.expectedKept)
            expected.push_back(ids[static_cast<size_t>(k - 1)]);
        EXPECT_EQ(kept, expected);

        // What the audio thread let go of is freed on the next drain, off the audio thread.
        ReleaseList drained;
        // A list of its own, so that buffers released by the earlier retirements are not counted.
        // With the middle alternate done, 3 - 2 = 1 buffer arrives.
        bank.drainPool(drained);
        EXPECT_EQ(drained.size(), 3 - expected.size());
    }
}

TEST(BufferBank, ForgettingStartsTheIdsAgainAndOldestSkipsTheKeptOne)
{
    BufferBank bank;
    ReleaseList released;
    bank.replaceMain(makeConstant(1, 10, 0.0f), released);
    for (int i = 0; i < 3; ++i)
        bank.retireMainFor(makeConstant(1, 10, 0.0f), released);
    EXPECT_EQ(bank.oldestAlternateExcept(1), 2);
    // No alternate has id 0, so nothing is excluded and the oldest, 1, is returned. With no
    // alternates left, the answer is 0.
    EXPECT_EQ(bank.oldestAlternateExcept(0), 1);

    bank.forgetAlternates();
    EXPECT_EQ(bank.alternateCount(), 0);
    EXPECT_EQ(bank.oldestAlternateExcept(0), 0);
    // Without the reset this would be id 4. The main buffer survives forgetting, so there is still
    // audio to keep.
    EXPECT_EQ(bank.retireMainFor(makeConstant(1, 10, 0.0f), released), 1);
}

TEST(BufferBank, OnlyUsableSourceRatesAreTaken)
{
    struct Case
    {
        double given;
        double expected;
    };
    // Anything but a positive, finite rate falls back to 44100. NaN has its own row because every
    // ordered comparison with it is false, so a plain test for rate <= 0 would let it through.
    const Case cases[] = {{48000.0, 48000.0},
                          {0.0, 44100.0},
                          {-1.0, 44100.0},
                          {std::numeric_limits<double>::infinity(), 44100.0},
                          {std::numeric_limits<double>::quiet_NaN(), 44100.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given);
        BufferBank bank;
        bank.setSourceRate(c.given);
        EXPECT_DOUBLE_EQ(bank.sourceRate(), c.expected);
    }
}
