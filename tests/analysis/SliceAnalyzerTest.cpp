/*
 * Tests onset detection from its arithmetic up to the combined result of several methods. Small
 * tables and a hand-worked impulse response pin down the percentile, cluster and filter maths. A
 * parameterised suite then puts each listed method through silence, a single click, a drum break
 * and damaged input. The remaining tests use synthetic breaks whose hit times are known, and check
 * which onsets are found, how the loudest are chosen and how the methods' votes are merged. Times
 * are in seconds, and detected hits may be up to 12 ms off.
 */
#include "analysis/SliceAnalyzer.h"
#include "analysis/Filter.h"
#include "analysis/OnsetMethod.h"
#include "support/SyntheticAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Onsets::SliceAnalyzer;
using namespace SyntheticAudio;

namespace
{
constexpr double rate = 44100.0;

double nearestDistance(const std::vector<double>& times, double t)
{
    // Starting from infinity means an empty onset list counts as a miss, not as a perfect match.
    double best = std::numeric_limits<double>::infinity();
    for (double x : times)
        best = std::min(best, std::abs(x - t));
    return best;
}

// Runs one method on the first step of the chain, before any limit on the number of onsets.
std::vector<double> detect(const juce::AudioBuffer<float>& audio, const juce::String& method,
                           double sampleRate = rate)
{
    return SliceAnalyzer::detectOnsetsInternal(channelAsDoubles(audio), sampleRate, method);
}
} // namespace

TEST(SliceAnalyzerMath, PercentileInterpolatesBetweenNeighbours)
{
    // The position is percentile / 100 * (count - 1). For three values at 75 it is 1.5, halfway
    // between 2 and 4, which gives 3; an empty list gives 0.
    struct Case
    {
        std::vector<double> sorted;
        double percentile, expected;
    } cases[] = {
        {{}, 50.0, 0.0},
        {{3.0}, 90.0, 3.0},
        {{1.0, 2.0}, 50.0, 1.5},
        {{1.0, 2.0, 4.0}, 75.0, 3.0},
        {{1.0, 2.0, 4.0}, 100.0, 4.0},
        {{1.0, 2.0, 4.0}, 0.0, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(SliceAnalyzer::calculatePercentile(c.sorted, c.percentile), c.expected)
            << c.sorted.size() << " values at " << c.percentile;
}

TEST(SliceAnalyzerMath, ClusterMidpointDropsOutliers)
{
    // The outlier rule starts at four values. In {1.00, 1.01, 1.02, 5.0} the 5.0 goes and the
    // other three average 1.01, while {1, 2, 6} keeps its 6 and averages 3.
    struct Case
    {
        std::vector<double> values;
        double expected;
    } cases[] = {
        {{}, 0.0},
        {{1.0, 2.0, 6.0}, 3.0},          // three or fewer: plain mean
        {{1.00, 1.01, 1.02, 5.0}, 1.01}, // the far value is dropped
        {{5.0, 1.02, 1.00, 1.01}, 1.01}, // order does not matter
        {{1.0, 1.1, 1.2, 1.3}, 1.15},    // nothing to drop
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SliceAnalyzer::calculateClusterMidpoint(c.values), c.expected, 1e-12);
}

TEST(SliceAnalyzerMath, FilterImpulseResponseFollowsDifferenceEquation)
{
    // Feed-forward coefficients first, then feedback with a leading 1. The last feedback term is
    // 0, so each output depends on one earlier output only.
    Onsets::Filter filter({0.15998789, 0.31997577, 0.15998789}, {1.0, 0.23484048, 0.0});
    Onsets::Fvec impulse(4);
    impulse[0] = 1.0;
    // The filter overwrites its input, so the same vector is read back as the response.
    filter.doFilter(impulse);
    // Worked by hand from y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1]. The outputs are
    // about 0.1600, 0.2824, 0.0937 and -0.0220; by the fourth sample only the feedback is left.
    const double b0 = 0.15998789, b1 = 0.31997577, b2 = 0.15998789, a1 = 0.23484048;
    const double y1 = b1 - a1 * b0;
    const double y2 = b2 - a1 * y1;
    EXPECT_DOUBLE_EQ(impulse[0], b0);
    EXPECT_DOUBLE_EQ(impulse[1], y1);
    EXPECT_DOUBLE_EQ(impulse[2], y2);
    EXPECT_DOUBLE_EQ(impulse[3], -a1 * y2);
}

// The parameter is a method name; the list at the instantiation below decides which methods run
// through these tests.
class EveryMethod : public ::testing::TestWithParam<const char*>
{
};

TEST_P(EveryMethod, SilenceGivesNothingAndABreakStartingWithAHitGivesZero)
{
    EXPECT_TRUE(detect(silence((int)rate), GetParam()).empty());

    const auto hits = basicBeat(120.0, 1);
    const auto onsets = detect(drumBreak(hits, rate, 2.0), GetParam());
    // Stops here when nothing was found, because front() on an empty vector is undefined.
    ASSERT_FALSE(onsets.empty());
    // A hit at the very start must give exactly 0, with no tolerance, so that the first slice
    // begins with the audio.
    EXPECT_DOUBLE_EQ(onsets.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(onsets.begin(), onsets.end()));
}

TEST_P(EveryMethod, SingleClickGivesOneOnsetNearIt)
{
    auto audio = silence((int)rate);
    addClick(audio, (int)(0.5 * rate));
    const auto onsets = detect(audio, GetParam());
    ASSERT_EQ(onsets.size(), 1u);
    // 12 ms is about 529 samples at this rate.
    EXPECT_NEAR(onsets[0], 0.5, 0.012);
}

TEST_P(EveryMethod, BadInputNeverCrashesAndGivesFiniteTimesInRange)
{
    const auto hits = basicBeat(130.0, 1);
    auto withNaN = drumBreak(hits, rate, 2.0);
    auto withInf = drumBreak(hits, rate, 2.0);
    // Spoils 12 of the 88200 samples, spread over the whole break. The infinities alternate in
    // sign, starting with the negative one, so both signs are covered.
    for (int i = 1000; i < withNaN.getNumSamples(); i += 7919)
    {
        withNaN.setSample(0, i, std::numeric_limits<float>::quiet_NaN());
        withInf.setSample(0, i,
                          (i / 7919) % 2 ? std::numeric_limits<float>::infinity()
                                         : -std::numeric_limits<float>::infinity());
    }
    // The two shortest cases mark the limit: 256 samples give no onsets and 257 do, although both
    // start with the same snare. A rate of zero or NaN also gives none, even though the audio
    // itself is a normal break.
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        double sampleRate;
        bool expectOnsets;
    } cases[] = {
        {"empty", silence(0), rate, false},
        {"256 samples of noise", drumBreak({{0.0, HitKind::snare, 0.9f}}, rate, 256.0 / rate), rate, false},
        {"257 samples", drumBreak({{0.0, HitKind::snare, 0.9f}}, rate, 257.0 / rate), rate, true},
        {"NaN samples", std::move(withNaN), rate, true},
        {"infinite samples", std::move(withInf), rate, true},
        {"96 kHz", drumBreak(hits, 96000.0, 2.0), 96000.0, true},
        {"zero rate", drumBreak(hits, rate, 1.0), 0.0, false},
        {"NaN rate", drumBreak(hits, rate, 1.0), std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (auto& c : cases)
    {
        const auto onsets = detect(c.audio, GetParam(), c.sampleRate);
        EXPECT_EQ(!onsets.empty(), c.expectOnsets) << c.name;
        // The comparison is false for NaN as well as for zero, so the length stays finite for both
        // unusable rates.
        const double length = c.audio.getNumSamples() / (c.sampleRate > 0.0 ? c.sampleRate : rate);
        for (double t : onsets)
        {
            EXPECT_TRUE(std::isfinite(t)) << c.name;
            EXPECT_GE(t, 0.0) << c.name;
            EXPECT_LE(t, length) << c.name;
        }
    }
}

// A method that isn't named here is not covered by the EveryMethod tests.
INSTANTIATE_TEST_SUITE_P(SliceAnalyzer, EveryMethod,
                         ::testing::Values("energy", "hfc", "complex", "phase", "wphase", "specdiff", "kl",
                                           "mkl", "specflux", "old_default"));

TEST(SliceAnalyzer, FindsEveryHitOfASyntheticBreak)
{
    const auto hits = basicBeat(100.0, 2);
    // Two bars at 100 BPM last 4.8 s; the extra half second lets the last hits ring out.
    const auto audio = drumBreak(hits, rate, 4.8 + 0.5);
    for (const char* method : {"hfc", "complex", "mkl", "specflux"})
    {
        const auto onsets = detect(audio, method);
        // Only misses fail: extra onsets between the hits are not checked.
        for (double t : hitTimes(hits))
            EXPECT_LE(nearestDistance(onsets, t), 0.012) << method << " misses the hit at " << t;
    }
}

TEST(SliceAnalyzer, HitsCloserThanTheMinimumIntervalGiveOneOnset)
{
    auto audio = silence((int)rate);
    addClick(audio, (int)(0.5 * rate));
    // The second click comes 5 ms after the first, about 220 samples later.
    addClick(audio, (int)(0.505 * rate));
    EXPECT_EQ(detect(audio, "hfc").size(), 1u);
}

TEST(SliceAnalyzer, MethodNamesAreCaseInsensitiveAndUnknownNamesAreUncompressedHfc)
{
    const auto audio = drumBreak(basicBeat(140.0, 1), rate, 2.0);
    EXPECT_EQ(detect(audio, "SpecFlux"), detect(audio, "specflux"));
    EXPECT_EQ(detect(audio, "HFC"), detect(audio, "default"));
    // A name that isn't recognised must detect the same onsets as old_default, not fail or return
    // nothing.
    EXPECT_EQ(detect(audio, "no-such-method"), detect(audio, "old_default"));
    // This long form is looked up directly, and its delay in hops shows which method it resolved
    // to.
    EXPECT_EQ(Onsets::OnsetMethod::fromName("complexdomain").delayHops, 4.6);
}

TEST(SliceAnalyzer, BestOnsetsAreTheLoudestInTimeOrder)
{
    // Eight hits with distinct loudness; the four loudest are at odd positions.
    std::vector<Hit> hits;
    // The quiet hits reach 0.3 at most and the loud ones start at 0.8, so the choice of four is
    // never close.
    const float gains[] = {0.2f, 0.9f, 0.25f, 0.8f, 0.3f, 0.85f, 0.15f, 0.95f};
    for (int i = 0; i < 8; ++i)
        hits.push_back({0.25 * i + 0.1, HitKind::snare, gains[i]});
    const auto samples = channelAsDoubles(drumBreak(hits, rate, 2.3));

    const auto best = SliceAnalyzer::findBestOnsets(samples, rate, 4, "hfc");
    ASSERT_EQ(best.size(), 4u);
    // The loud hits have indices 1, 3, 5 and 7, at 0.35, 0.85, 1.35 and 1.85 s. Sorted by
    // loudness, the one at 1.85 s would come first; the result must be in time order.
    for (size_t i = 0; i < best.size(); ++i)
        EXPECT_NEAR(best[i], hits[2 * i + 1].timeSeconds, 0.012);

    // A target of 0 means no limit, so the result equals plain detection.
    EXPECT_EQ(SliceAnalyzer::findBestOnsets(samples, rate, 0, "hfc"),
              SliceAnalyzer::detectOnsetsInternal(samples, rate, "hfc"));
}

TEST(SliceAnalyzer, ConsensusNeedsEnoughAgreeingMethodsAndKeepsTheLoudest)
{
    const auto hits = basicBeat(110.0, 1);
    const auto samples = channelAsDoubles(drumBreak(hits, rate, 2.6));
    Onsets::SliceAnalyzerOptions options;
    // With no limit on the count, the cluster size alone decides what survives.
    options.targetCount = 0;

    options.consensusCluster = 10; // more than the nine methods can give for one hit... unless they double up
    const auto strict = SliceAnalyzer::findConsensusOnsets(samples, rate, options);
    options.consensusCluster = 3;
    const auto normal = SliceAnalyzer::findConsensusOnsets(samples, rate, options);
    EXPECT_LT(strict.size(), normal.size());
    // With three agreeing onsets required, each hit gives one onset and nothing else gets through.
    EXPECT_EQ(normal.size(), hits.size());

    options.targetCount = 4;
    const auto four = SliceAnalyzer::findConsensusOnsets(samples, rate, options);
    // The limit is applied after the vote: the four are picked from the same consensus list.
    EXPECT_EQ(four, SliceAnalyzer::keepStrongest(samples, rate, normal, 4));
    EXPECT_EQ(four.size(), 4u);
}

TEST(SliceAnalyzer, ConsensusStopsWhenAskedToExit)
{
    const auto samples = channelAsDoubles(drumBreak(basicBeat(110.0, 1), rate, 2.6));
    int checks = 0;
    // The callback lets the first check pass and asks to exit from the second on. The detector
    // must then return an empty list rather than a partial one, after at most three checks.
    const auto onsets = SliceAnalyzer::findConsensusOnsets(samples, rate, {}, [&] { return ++checks > 1; });
    EXPECT_TRUE(onsets.empty());
    EXPECT_LE(checks, 3);
}
