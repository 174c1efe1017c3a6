/*
 * Checks onset refinement and slice boundary placement on synthesized audio, where the true start
 * of every hit is known. The refinement tests place hits at chosen times, hand the refiner onsets
 * a few milliseconds off, and accept only results in a narrow band around the true start. The
 * boundary test builds its own mono mix of a stereo break and counts how many inner boundaries
 * fall on a zero crossing of that mix.
 */
#include "analysis/AttackRefinement.h"
#include "analysis/AutoSliceBoundaries.h"
#include "support/SyntheticAudio.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SyntheticAudio;

namespace
{
constexpr double rate = 44100.0;

struct Placed
{
    double time;
    HitKind kind;
    float gain;
};

juce::AudioBuffer<float> hitsAt(const std::vector<Placed>& hits, double seconds, int channels = 1)
{
    auto audio = silence((int)(rate * seconds), channels);
    // Seeds count up from 3, one per hit, so neighbouring hits get different seeds while every run
    // uses the same ones.
    juce::uint32 seed = 3;
    for (const auto& h : hits)
        addHit(audio, (int)std::lround(h.time * rate), rate, h.kind, h.gain, seed++);
    return audio;
}

// The sample of a boundary starts on zero in `mix`: it is zero, or the nearer to zero of a pair
// around a sign change.
bool startsOnZero(const std::vector<float>& mix, float boundary)
{
    // A boundary is a fraction of the length and must stay below 1.0, which would index one past
    // the end; the caller passes inner boundaries only.
    const auto s = (size_t)((double)boundary * (double)mix.size());
    if (mix[s] == 0.0f)
        return true;
    // At s = 0 the index s - 1 wraps to the largest size_t, and the size check drops it. For the
    // neighbours 0.02 and -0.01 the second passes and the first does not.
    for (const size_t n : {s - 1, s + 1})
        if (n < mix.size() && (mix[n] > 0.0f) != (mix[s] > 0.0f) && std::abs(mix[s]) <= std::abs(mix[n]))
            return true;
    return false;
}
} // namespace

TEST(AttackRefinement, OnsetsMoveToTheQuietPointJustBeforeTheirHitsRise)
{
    // `attack` is where the hit to be found begins; `reported` where the detector put it.
    struct Case
    {
        const char* name;
        std::vector<Placed> hits;
        // Times are in seconds, the window in milliseconds. Each reported time lies outside the
        // band accepted below, so returning the input unchanged fails every case.
        double attack, reported, windowMs;
    } cases[] = {
        {"a snare in silence, reported late", {{0.5, HitKind::snare, 0.8f}}, 0.5, 0.504, 10.0},
        {"a snare in silence, reported early", {{0.5, HitKind::snare, 0.8f}}, 0.5, 0.496, 10.0},
        {"a hat on a kick's decay",
         {{0.3, HitKind::kick, 0.9f}, {0.35, HitKind::hat, 0.5f}},
         0.35,
         0.355,
         100.0},
        {"a soft snare over a loud kick",
         {{0.5, HitKind::kick, 0.9f}, {0.53, HitKind::snare, 0.15f}},
         0.53,
         0.527,
         100.0},
        {"a wide window does not wander to a louder hit",
         {{0.4, HitKind::hat, 0.3f}, {0.55, HitKind::kick, 0.9f}},
         0.4,
         0.406,
         500.0},
    };
    for (const auto& c : cases)
    {
        const auto samples = channelAsDoubles(hitsAt(c.hits, 1.0));
        const auto refined = AttackRefinement::refine(samples, rate, {c.reported}, c.windowMs);
        ASSERT_EQ(refined.size(), 1u) << c.name;
        // The band is lopsided: at most 0.5 ms late, so the attack is not cut, but up to 2 ms
        // early. For an attack at 0.5 that is 0.498 to 0.5005.
        EXPECT_LE(refined[0], c.attack + 0.0005) << c.name;
        EXPECT_GE(refined[0], c.attack - 0.002) << c.name;
    }
}

TEST(AttackRefinement, HitsCloseTogetherEachKeepTheirOwn)
{
    // A hat roll 40 ms apart, every hit reported 5 ms late, in a window wider than the roll.
    std::vector<Placed> hits;
    std::vector<double> reported;
    for (int i = 0; i < 6; ++i)
    {
        // Loud and soft hits alternate, so a soft one has a louder neighbour 40 ms away that could
        // draw its onset off.
        hits.push_back({0.2 + 0.04 * i, HitKind::hat, i % 2 == 0 ? 0.7f : 0.3f});
        reported.push_back(0.2 + 0.04 * i + 0.005);
    }
    const auto samples = channelAsDoubles(hitsAt(hits, 0.6));
    const auto refined = AttackRefinement::refine(samples, rate, reported, 100.0);
    ASSERT_EQ(refined.size(), hits.size());
    // Comparing by index also requires the results to keep the order of the input.
    for (size_t i = 0; i < hits.size(); ++i)
    {
        EXPECT_LE(refined[i], hits[i].time + 0.0005) << i;
        EXPECT_GE(refined[i], hits[i].time - 0.002) << i;
    }
}

TEST(AttackRefinement, BadInputComesBackAsItCame)
{
    const std::vector<double> onsets{0.1, std::nan(""), 0.9};
    EXPECT_EQ(AttackRefinement::refine({}, rate, {0.1, 0.2}, 10.0), (std::vector<double>{0.1, 0.2}));
    // Silence has no attack to find, so the onset may move, but by no more than 10 ms.
    const auto silent = AttackRefinement::refine(std::vector<double>(44100, 0.0), rate, {0.5}, 10.0);
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_TRUE(std::isfinite(silent[0]) && std::abs(silent[0] - 0.5) <= 0.01);
    const auto mixed = AttackRefinement::refine(std::vector<double>(44100, 0.1), 0.0, onsets, 10.0);
    EXPECT_EQ(mixed[0], 0.1);
    // NaN never compares equal to itself, so this needs isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(mixed[1]));
}

TEST(AutoSliceBoundaries, BoundariesLandOnZeroCrossingsOfTheMixWhenAsked)
{
    // Stereo hits over a noise floor that differs between the channels, so channel 0 alone
    // crosses zero elsewhere than the two mixed.
    auto audio = drumBreak(basicBeat(120.0, 1), rate, 2.0, 2);
    addNoise(audio, 0.01f);
    const auto samples = channelAsDoubles(audio);
    std::vector<float> mix((size_t)audio.getNumSamples());
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = 0.5f * (audio.getSample(0, (int)i) + audio.getSample(1, (int)i));

    using Onsets::Refinement;
    struct Case
    {
        const char* name;
        // The first and last cases differ in this flag alone: with it off, the attackStart value
        // brings no snapping.
        bool optimize;
        Refinement refinement;
        bool snap;
        bool allOnZero;
    } cases[] = {
        {"the attack refinement always snaps", true, Refinement::attackStart, false, true},
        {"and with the option too", true, Refinement::attackStart, true, true},
        {"the variance split when asked", true, Refinement::varianceSplit, true, true},
        {"the variance split by itself does not", true, Refinement::varianceSplit, false, false},
        {"no refinement, asked", false, Refinement::attackStart, true, true},
        {"no refinement, not asked", false, Refinement::attackStart, false, false},
    };
    for (const auto& c : cases)
    {
        Onsets::SliceAnalyzerOptions options;
        options.targetCount = 8;
        options.optimize = c.optimize;
        options.optimizeWindowMs = 10.0;
        options.refinement = c.refinement;
        options.snapToZeroCrossings = c.snap;
        const auto result = AutoSliceBoundaries::compute(samples, audio, rate, options);
        ASSERT_TRUE(result.has_value() && result->success) << c.name;
        // Eight slices have nine edges; the first and last are fixed at 0 and 1, which leaves the
        // seven counted below.
        ASSERT_EQ(result->boundaries.size(), 9u) << c.name;
        EXPECT_EQ(result->boundaries.front(), 0.0f) << c.name;
        EXPECT_EQ(result->boundaries.back(), 1.0f) << c.name;
        int onZero = 0;
        for (size_t i = 1; i + 1 < result->boundaries.size(); ++i)
            onZero += startsOnZero(mix, result->boundaries[i]) ? 1 : 0;
        // Unsnapped boundaries may still hit a crossing by chance, so those cases only require
        // that at least one misses.
        if (c.allOnZero)
            EXPECT_EQ(onZero, 7) << c.name;
        else
            EXPECT_LT(onZero, 7) << c.name;
    }
}
