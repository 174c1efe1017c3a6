/*
 * Runs BreakEffects passes against an in-memory set of parameters and checks what they switch,
 * defer or request. FakeTarget supplies the values and records the results, while Held owns the
 * flags that a pass reads and changes. For chances, frequency() repeats single passes from a fresh
 * target and compares the hit rate within tolerance(). Other tests keep one target through many
 * passes, where deferred values become visible to the next pass only after deliver().
 */
#include "processor/BreakEffects.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace
{
// Parameters as plain values; deferred changes are recorded and land only when delivered.
struct FakeTarget : BreakEffects::Target
{
    // Starts at zero, so any parameter a test does not set is off, breakAmount included.
    std::array<float, numParams> values{};
    // Keeps one value per parameter: deferring the same one again before delivery replaces the
    // earlier value.
    std::map<Param, float> deferred;
    int slices = 16;
    // -1 means that no jump was requested; a requested offset is 0 or more.
    int pendingOffset = -1;
    double sliceMs = 250.0;
    int rerolls = 0;

    // Seven effects are allowed from the start. Decimation and tunnel are not, so a test about
    // either must set its allowance itself.
    FakeTarget()
    {
        for (auto p : {Param::breakAllowReverse, Param::breakAllowStutter, Param::breakAllowTimestretch,
                       Param::breakAllowTapestop, Param::breakAllowJump, Param::breakAllowReroll,
                       Param::breakAllowBraindance})
            set(p, 1.0f);
    }

    void set(Param p, float v) { values[static_cast<size_t>(p)] = v; }
    float value(Param p) const override { return values[static_cast<size_t>(p)]; }
    void setNow(Param p, float normalised) override { set(p, normalised); }
    void setDeferred(Param p, float real) override { deferred[p] = real; }
    int numSlices() const override { return slices; }
    void setPendingStepOffset(int offset) override { pendingOffset = offset; }
    double currentSliceMilliseconds() const override { return sliceMs; }
    void rerollJolt() override { ++rerolls; }

    void deliver()
    {
        for (const auto& [p, v] : deferred)
            set(p, v);
        deferred.clear();
    }
};

struct Held
{
    // Passes change these flags through what flags() returns: a pass can raise tunnelRequested or
    // clear reverse, and the tests read the outcome here. A Held must therefore outlive the pass
    // that uses its flags.
    std::atomic<bool> reverse{false}, stutter{false}, timestretch{false}, tapeStop{false};
    std::atomic<bool> tunnelActive{false}, tunnelRequested{false};
    BreakEffects::Flags flags()
    {
        return {reverse, stutter, timestretch, tapeStop, tunnelActive, tunnelRequested};
    }
};

constexpr int trials = 20000;

// Fraction of single passes, each from the same starting state, after which `happened` holds.
template <typename Setup, typename Happened> double frequency(float amount, Setup setup, Happened happened)
{
    // One instance serves all trials, so what it saves between passes carries over, while the
    // target and the held flags start afresh each time.
    BreakEffects effects(2024);
    int hits = 0;
    for (int i = 0; i < trials; ++i)
    {
        FakeTarget target;
        Held held;
        target.set(Param::breakAmount, amount);
        setup(target, held);
        effects.runPass(target, held.flags());
        hits += happened(target, held) ? 1 : 0;
    }
    return static_cast<double>(hits) / trials;
}

// Four standard deviations of a binomial frequency, and never tighter than half a percent.
double tolerance(double p)
{
    // With 20000 trials, an expected 0.5 allows about 0.014 either way. The smallest expectation
    // in the table, 0.0375, allows about 0.0054, just above the floor.
    return std::max(0.005, 4.0 * std::sqrt(p * (1.0 - p) / trials));
}

bool on(const FakeTarget& t, Param p)
{
    return t.value(p) > 0.5f;
}
} // namespace

TEST(BreakEffects, EffectsSwitchOnAndOffWithTheirProbabilities)
{
    const auto none = [](FakeTarget&, Held&) {};
    struct Case
    {
        const char* what;
        float amount;
        std::function<void(FakeTarget&, Held&)> setup;
        std::function<bool(const FakeTarget&, const Held&)> happened;
        double expected;
    };
    // Switching on grows with the amount (reverse 0.11 at 50, 0.22 at 100), while switching off
    // shrinks with it (0.90 at 0, 0.50 at 100). In the timestretch row, 0.75 equals the chance
    // that stutter, at 0.25, did not start.
    const Case cases[] = {
        {"reverse on at 100", 100.0f, none, [](auto& t, auto&) { return on(t, Param::reverse); }, 0.22},
        {"reverse on at 50", 50.0f, none, [](auto& t, auto&) { return on(t, Param::reverse); }, 0.11},
        {"reverse off at 100", 100.0f, [](auto& t, auto&) { t.set(Param::reverse, 1.0f); },
         [](auto& t, auto&) { return !on(t, Param::reverse); }, 0.50},
        {"reverse off at 0", 0.0f, [](auto& t, auto&) { t.set(Param::reverse, 1.0f); },
         [](auto& t, auto&) { return !on(t, Param::reverse); }, 0.90},
        {"stutter on at 100", 100.0f, none, [](auto& t, auto&) { return on(t, Param::stutterEnabled); },
         0.25},
        {"timestretch on at 100", 100.0f, none,
         [](auto& t, auto&) { return on(t, Param::timestretchEnabled); }, 0.05 * 0.75},
        {"timestretch off at 0", 0.0f, [](auto& t, auto&) { t.set(Param::timestretchEnabled, 1.0f); },
         [](auto& t, auto&) { return !on(t, Param::timestretchEnabled); }, 0.90},
        {"tape stop off at 100", 100.0f, [](auto& t, auto&) { t.set(Param::tapeStopEnabled, 1.0f); },
         [](auto& t, auto&) { return !on(t, Param::tapeStopEnabled); }, 0.50},
        {"jump at 40", 40.0f, none, [](auto& t, auto&) { return t.pendingOffset >= 0; }, 0.40},
        {"braindance at 100", 100.0f, none,
         // Values saved by an earlier pass (all 0 here) come back as 0; a new draw is almost never 0.
         [](auto& t, auto&)
         {
             // The count is tested first because at() throws when nothing was deferred.
             return t.deferred.count(Param::stutterBraindance) == 1 &&
                    t.deferred.at(Param::stutterBraindance) != 0.0f;
         },
         0.25},
        {"decimation at 60", 60.0f, [](auto& t, auto&) { t.set(Param::breakAllowDecimation, 1.0f); },
         [](auto& t, auto&) { return t.deferred.count(Param::decimation) == 1; }, 0.10},
        {"tunnel at 90", 90.0f, [](auto& t, auto&) { t.set(Param::breakAllowTunnel, 1.0f); },
         [](auto&, auto& h) { return h.tunnelRequested.load(); }, 0.30},
        {"reroll at 80", 80.0f, none, [](auto& t, auto&) { return t.rerolls == 1; }, 0.05},
    };
    for (const auto& c : cases)
    {
        const double f = frequency(c.amount, c.setup, c.happened);
        EXPECT_NEAR(f, c.expected, tolerance(c.expected)) << c.what;
    }
}

TEST(BreakEffects, BreakAtZeroNeverSwitchesAnythingOn)
{
    BreakEffects effects(7);
    FakeTarget target;
    // Without these two allowances the decimation and tunnel checks below would pass whatever the
    // amount. The amount itself is left at its initial 0.
    target.set(Param::breakAllowDecimation, 1.0f);
    target.set(Param::breakAllowTunnel, 1.0f);
    Held held;
    for (int i = 0; i < trials; ++i)
    {
        effects.runPass(target, held.flags());
        // Delivering after each pass lets a deferred change reach the values, where the checks
        // after the loop can see it.
        target.deliver();
    }
    for (auto p : {Param::reverse, Param::stutterEnabled, Param::timestretchEnabled, Param::tapeStopEnabled})
        EXPECT_FALSE(on(target, p)) << static_cast<int>(p);
    EXPECT_EQ(target.pendingOffset, -1);
    EXPECT_EQ(target.rerolls, 0);
    EXPECT_FALSE(held.tunnelRequested.load());
    EXPECT_EQ(target.value(Param::decimation), 0.0f);
}

TEST(BreakEffects, HeldEffectsAreNeverSwitchedOffUntilExcluded)
{
    BreakEffects effects(11);
    FakeTarget target;
    target.set(Param::breakAmount, 0.0f);
    Held held;
    for (auto p : {Param::reverse, Param::timestretchEnabled, Param::tapeStopEnabled})
        target.set(p, 1.0f);
    // At amount 0 an effect that is on but not held ends with a chance of 0.90 per pass, as the
    // table above measures for reverse and timestretch. Staying on for 2000 passes therefore
    // depends on these flags.
    held.reverse = held.timestretch = held.tapeStop = true;

    for (int i = 0; i < 2000; ++i)
        effects.runPass(target, held.flags());
    for (auto p : {Param::reverse, Param::timestretchEnabled, Param::tapeStopEnabled})
        EXPECT_TRUE(on(target, p)) << static_cast<int>(p);

    // Excluding an effect forgets that it was held, so the break may end it again once allowed.
    target.set(Param::breakAllowReverse, 0.0f);
    // One pass is enough to clear the flag of the excluded effect. Timestretch is still allowed,
    // so its flag must survive the same pass.
    effects.runPass(target, held.flags());
    EXPECT_FALSE(held.reverse.load());
    EXPECT_TRUE(held.timestretch.load());
}

TEST(BreakEffects, StutterDrawsRatesWithMatchingRepeatCounts)
{
    BreakEffects effects(3);
    int started = 0;
    for (int i = 0; i < trials; ++i)
    {
        FakeTarget target;
        target.set(Param::breakAmount, 100.0f);
        Held held;
        effects.runPass(target, held.flags());
        // The switch is set at once, but rate, repeats and end values are only deferred. That is
        // why on() reads the values while the lines below read the deferred map.
        if (!on(target, Param::stutterEnabled))
            continue;
        ++started;
        const float rate = target.deferred.at(Param::stutterRate);
        const float times = target.deferred.at(Param::stutterTimes);
        // An exact float comparison works only because the rate must be one of the table's own
        // entries. The distance from the table's start is then the row of the matching repeat
        // range.
        const auto* row =
            std::find(std::begin(BreakEffects::stutterRates), std::end(BreakEffects::stutterRates), rate);
        ASSERT_NE(row, std::end(BreakEffects::stutterRates)) << rate;
        const auto& range = BreakEffects::stutterRepeatRange[row - std::begin(BreakEffects::stutterRates)];
        ASSERT_GE(times, range[0]);
        ASSERT_LE(times, range[1]);
        const float volEnd = target.deferred.at(Param::stutterVolEnd);
        const float pitchEnd = target.deferred.at(Param::stutterPitchEnd);
        ASSERT_TRUE(volEnd >= -6.0f && volEnd <= 0.0f);
        ASSERT_TRUE(pitchEnd >= -12.0f && pitchEnd <= 12.0f);
    }
    // Keeps the loop from passing with hardly any stutters to examine: at a chance of 0.25 about
    // 5000 of the 20000 trials start one, and more than 4000 are required.
    EXPECT_GT(started, trials / 5);

    // A stutter the user holds, or a running tape stop, keeps the break from starting another.
    const double blocked = frequency(
        100.0f, [](auto& t, auto& h) { t.set(Param::tapeStopEnabled, 1.0f), h.stutter = false; },
        [](auto& t, auto&) { return on(t, Param::stutterEnabled); });
    // Exactly zero, with no tolerance. A tape stop ends in about half of the passes at amount 100,
    // and even then stutter must not start in that same pass.
    EXPECT_EQ(blocked, 0.0);
}

TEST(BreakEffects, SavedDecimationAndBraindanceComeBackWhenTheBreakLetsGo)
{
    BreakEffects effects(5);
    FakeTarget target;
    Held held;
    target.set(Param::breakAllowDecimation, 1.0f);
    // Three different non-zero values, so a restored one cannot be confused with another
    // parameter's or with the initial 0.
    target.set(Param::decimation, 3.0f);
    target.set(Param::stutterBraindance, 12.0f);
    target.set(Param::timestretchBraindance, 34.0f);
    target.set(Param::breakAmount, 100.0f);

    bool decimated = false;
    for (int i = 0; i < 200 && !decimated; ++i)
    {
        effects.runPass(target, held.flags());
        // Must be read before deliver(), which empties the map. Delivery then overwrites the
        // target's value, so the original 3 can come back only from what the effects saved.
        decimated = target.deferred.count(Param::decimation) == 1;
        target.deliver();
    }
    ASSERT_TRUE(decimated);

    // Decimation stays allowed, so its return depends on the lower amount; the braindance values
    // return because their allowance is withdrawn. A single pass has to restore all three.
    target.set(Param::breakAmount, 50.0f);
    target.set(Param::breakAllowBraindance, 0.0f);
    effects.runPass(target, held.flags());
    target.deliver();
    EXPECT_EQ(target.value(Param::decimation), 3.0f);
    EXPECT_EQ(target.value(Param::stutterBraindance), 12.0f);
    EXPECT_EQ(target.value(Param::timestretchBraindance), 34.0f);
}

TEST(BreakEffects, TunnelDurationFollowsTheSliceLength)
{
    struct Case
    {
        double sliceMs;
        float expected;
    };
    // A slice of 250 ms is used as it is, 20 is raised to 100, 9000 is cut to 4000, and a negative
    // length gives 1000.
    for (const Case c : {Case{250.0, 250.0f}, Case{20.0, 100.0f}, Case{9000.0, 4000.0f}, Case{-1.0, 1000.0f}})
    {
        BreakEffects effects(9);
        Held held;
        FakeTarget target;
        target.sliceMs = c.sliceMs;
        target.set(Param::breakAllowTunnel, 1.0f);
        target.set(Param::breakAmount, 100.0f);
        // A request is a matter of chance, so passes repeat until one comes, 200 at most. Nothing
        // is delivered in between, which leaves the duration in the deferred map.
        for (int i = 0; i < 200 && !held.tunnelRequested; ++i)
            effects.runPass(target, held.flags());
        ASSERT_TRUE(held.tunnelRequested.load());
        EXPECT_FLOAT_EQ(target.deferred.at(Param::tunnelDurationMs), c.expected);
    }
}
