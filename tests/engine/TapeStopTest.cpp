/*
 * Drives the tape stop block by block and checks its playback speed, its gain and the stopped
 * flag. Speed falls along an exponential curve while engaged and snaps to 0 near standstill; only
 * then does the gain fade. Releasing brings both back, and reset() does so at once.
 */
#include "engine/TapeStop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double rate = 48000.0;

// Ready to slow down from full speed: the first setting engages the stop, and the two times are
// for stopping and starting.
TapeStop engagedTapeStop(float onMs, float offMs)
{
    TapeStop tape;
    tape.prepare(rate);
    tape.setSettings({true, onMs, offMs});
    return tape;
}
} // namespace

TEST(TapeStop, SpeedFollowsAOnePoleCurvePerBlock)
{
    struct Case
    {
        const char* name;
        float onMs;
        int blockSize;
        int blocks;
    };
    const Case cases[] = {
        {"300 ms in 512-sample blocks", 300.0f, 512, 10},
        {"300 ms in 64-sample blocks", 300.0f, 64, 50},
        {"10 ms in 32-sample blocks", 10.0f, 32, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto tape = engagedTapeStop(c.onMs, 300.0f);
        // The time constant in samples: 300 ms is 14400, so a 512-sample block multiplies the
        // speed by exp(-512 / 14400), about 0.965.
        const double tau = c.onMs * rate / 1000.0;
        double expected = 1.0;
        for (int b = 0; b < c.blocks; ++b)
        {
            tape.process(c.blockSize);
            // Factors multiply, so the speed depends on the samples elapsed and not on the block
            // size. All cases stay far above the snap at 0.001.
            expected *= std::exp(-c.blockSize / tau);
            ASSERT_NEAR(tape.speed(), expected, 1e-5) << "block " << b;
            ASSERT_FLOAT_EQ(tape.gain(), 1.0f) << "still moving: no fade yet";
        }
    }
}

TEST(TapeStop, StandstillMutesAndReleaseBringsTheLevelBack)
{
    struct Case
    {
        const char* name;
        float onMs;
        float offMs;
    };
    const Case cases[] = {{"quick stop, quick start", 10.0f, 10.0f},
                          {"quick stop, slow start", 10.0f, 4000.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto tape = engagedTapeStop(c.onMs, c.offMs);
        int blocks = 0;
        // The limit only guards against an endless loop: with 10 ms a block leaves about 0.344 of
        // the speed, so 0.001 is passed in the seventh block.
        while (!tape.state().stopped && blocks < 1000)
        {
            tape.process(512);
            ++blocks;
            ASSERT_TRUE(tape.speed() > 0.001f || tape.speed() == 0.0f) << "no creeping near standstill";
        }
        ASSERT_TRUE(tape.state().stopped);
        EXPECT_FLOAT_EQ(tape.speed(), 0.0f); // snapped from 0.001 or less

        // The gain falls with a 200 ms constant while stopped: the first stopped block already
        // took one step.
        const float gainStep = static_cast<float>(1.0 - std::exp(-512.0 / (0.2 * rate)));
        // 0.2 s is 9600 samples, so one block takes off about 0.052 and leaves 0.948.
        EXPECT_NEAR(tape.gain(), 1.0f - gainStep, 1e-6f);
        for (int b = 0; b < 200; ++b)
            tape.process(512);
        EXPECT_LT(tape.gain(), 1e-3f);

        tape.setSettings({false, c.onMs, c.offMs});
        // A one-pole rise needs about 6.9 time constants to come within 0.001 of full speed. At
        // 4000 ms that is some 2591 blocks, inside the limit.
        for (int b = 0; b < 4000 && tape.speed() < 1.0f; ++b)
        {
            tape.process(512);
            ASSERT_TRUE(tape.speed() < 0.999f || tape.speed() == 1.0f) << "no creeping near full speed";
        }
        EXPECT_FLOAT_EQ(tape.speed(), 1.0f); // snapped from 0.999 or more
        EXPECT_FALSE(tape.state().stopped);
        for (int b = 0; b < 200; ++b)
            tape.process(512);
        EXPECT_NEAR(tape.gain(), 1.0f, 1e-4f);
    }
}

TEST(TapeStop, SettingsAreClampedAndResetRestoresFullSpeed)
{
    struct Case
    {
        const char* name;
        float given;
        float expected;
    };
    // Times are held to 10 to 4000 ms. NaN needs its own rule, since every ordered comparison with
    // it is false; it becomes 300.
    const Case cases[] = {{"too short", 1.0f, 10.0f},
                          {"too long", 10000.0f, 4000.0f},
                          {"in range", 250.0f, 250.0f},
                          {"not a number", std::numeric_limits<float>::quiet_NaN(), 300.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TapeStop tape;
        tape.setSettings({true, c.given, c.given});
        EXPECT_FLOAT_EQ(tape.settings().onMs, c.expected);
        EXPECT_FLOAT_EQ(tape.settings().offMs, c.expected);
    }

    auto tape = engagedTapeStop(10.0f, 10.0f);
    // The stop comes after about seven blocks; the rest let the gain fall, so reset() has both
    // speed and level to restore.
    for (int b = 0; b < 50; ++b)
        tape.process(512);
    ASSERT_TRUE(tape.state().stopped);
    tape.reset();
    EXPECT_FLOAT_EQ(tape.speed(), 1.0f);
    EXPECT_FLOAT_EQ(tape.gain(), 1.0f);
    EXPECT_FALSE(tape.state().stopped);
}
