/*
 * Checks the snapping of slice boundaries to places where the signal crosses zero, at three
 * levels. The first test works on sample indices in short hand-written signals, the second on the
 * conversion between a sample index and a position from 0 to 1, also after the position has been
 * stored as text. The third joins both on a stereo buffer, where positions are snapped on the mean
 * of the channels and kept between their neighbours.
 */
#include "analysis/ZeroCrossingSnap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinite = std::numeric_limits<float>::infinity();

// A stored boundary: written with 6 decimals, read back as a float.
float storedAndRead(float position)
{
    // Goes through text on purpose: the rounding to 6 decimals is what the conversion back to a
    // sample has to survive.
    return juce::String(static_cast<double>(position), 6).getFloatValue();
}
} // namespace

TEST(ZeroCrossingSnap, IndexGoesToTheNearestCrossingElseTheQuietestSample)
{
    struct Case
    {
        const char* name;
        std::vector<float> mono;
        // The search covers index - radius to index + radius. With index 4 and radius 2 a change
        // of sign between samples 1 and 2 still counts, because sample 2, the quieter of the pair,
        // is within reach. With index 5 it is not, and the quietest sample from 3 on wins.
        int64_t index, radius, expected;
    } cases[] = {
        {"an exact zero under the index stays", {0.5f, 0.0f, -0.5f}, 1, 1, 1},
        {"of the pair around a change, the sample nearer zero", {0.6f, 0.5f, 0.4f, -0.1f, -0.5f}, 0, 4, 3},
        {"the same when the quieter one comes first", {-0.6f, -0.5f, -0.1f, 0.4f, 0.5f}, 0, 4, 2},
        {"the nearest crossing beats a quieter farther one",
         {0.3f, -0.2f, 0.4f, 0.6f, 0.7f, 0.8f, 0.9f, 0.01f, -0.001f},
         3,
         5,
         1},
        {"equally near on both sides: the quieter", {0.5f, -0.2f, 0.4f, 0.6f, 0.7f, 0.1f, -0.3f}, 3, 3, 5},
        {"equally near and quiet: the earlier", {0.5f, -0.2f, 0.4f, 0.6f, 0.7f, 0.2f, -0.3f}, 3, 3, 1},
        {"no crossing: the quietest", {0.9f, 0.5f, 0.2f, 0.6f, 0.9f}, 0, 4, 2},
        {"no crossing, equally quiet: the nearer", {0.2f, 0.5f, 0.9f, 0.5f, 0.6f, 0.2f}, 4, 4, 5},
        {"a crossing beyond the radius is not seen", {0.9f, -0.9f, 0.9f, 0.8f, 0.5f, 0.7f, 0.6f}, 5, 2, 4},
        {"a crossing just at the radius is", {0.9f, -0.9f, 0.8f, 0.5f, 0.7f, 0.6f}, 4, 2, 2},
        {"a radius of nothing keeps the sample", {0.9f, -0.9f, 0.8f}, 2, 0, 2},
        {"an index past the end is clamped first", {0.9f, 0.8f, 0.0f}, 10, 0, 2},
        {"a negative index is clamped first", {0.0f, 0.8f, 0.9f}, -5, 1, 0},
        {"non-finite samples are never chosen", {notANumber, 0.7f, infinite, -infinite, 0.5f}, 2, 2, 4},
        {"a signal of nothing but non-finite samples keeps the index",
         {notANumber, infinite, notANumber},
         1,
         1,
         1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZeroCrossingSnap::snapIndex(c.mono.data(), (int64_t)c.mono.size(), c.index, c.radius),
                  c.expected)
            << c.name;
    // Without a signal the answer is 0, not the index that was asked for.
    EXPECT_EQ(ZeroCrossingSnap::snapIndex(nullptr, 10, 3, 2), 0);
    // 2 ms at 44.1 kHz are 88.2 samples, cut to 88; at 96 kHz they are exactly 192.
    EXPECT_EQ(ZeroCrossingSnap::radiusSamples(44100.0), 88);
    EXPECT_EQ(ZeroCrossingSnap::radiusSamples(96000.0), 192);
    EXPECT_EQ(ZeroCrossingSnap::radiusSamples(0.0), 88) << "a bad rate counts as 44.1 kHz";
}

TEST(ZeroCrossingSnap, APositionNamesItsSampleAlsoAfterBeingStored)
{
    // Past 500,000 samples a sample may hold no 6-decimal value a float can carry: such a position
    // names its sample only until it is stored.
    for (const int64_t length : {1, 7, 1000, 44100, 124518, 352800, 500000, 999999, 4000000})
        for (const int64_t index :
             {int64_t{0}, int64_t{1}, length / 3, length / 2 + 1, length - 2, length - 1})
        {
            // Short lengths yield indices outside the signal: for length 1 both 1 and length - 2 =
            // -1 are skipped.
            if (index < 0 || index >= length)
                continue;
            const float p = ZeroCrossingSnap::positionOfSample(index, length);
            EXPECT_EQ(ZeroCrossingSnap::sampleOfPosition(p, length), index) << length << " " << index;
            // At 500,000 samples neighbours are 0.000002 apart, two steps of the sixth decimal.
            // Near a million they are about one step apart, and rounding may land on the wrong
            // sample.
            if (length <= 500000)
            {
                EXPECT_EQ(ZeroCrossingSnap::sampleOfPosition(storedAndRead(p), length), index)
                    << length << " " << index << " stored as " << juce::String((double)p, 6);
            }
        }
}

TEST(ZeroCrossingSnap, PositionsSnapOnTheChannelsMixed)
{
    // The left channel never crosses zero and the right one crosses at 22080; their mean crosses at
    // exactly 22040.
    juce::AudioBuffer<float> audio(2, 44100);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        audio.setSample(0, i, 0.4f);
        // At 22040 the right channel is -40 / 100 = -0.4, which cancels the left one's 0.4.
        audio.setSample(1, i, static_cast<float>(i - 22080) / 100.0f);
    }
    const auto at = [&](int64_t sample) { return ZeroCrossingSnap::positionOfSample(sample, 44100); };
    const auto sampleOf = [](float p) { return ZeroCrossingSnap::sampleOfPosition(p, 44100); };

    struct Case
    {
        const char* name;
        // Both limits are positions of neighbours and not to be landed on: with low at 22050 the
        // crossing at 22040 is out of bounds, and 22051 is the quietest sample left.
        float position, low, high;
        // From 22200 the search reaches back 88 samples to 22112, short of the crossing. The mean
        // grows with distance from 22040, so the near edge is the quietest.
        int64_t expected;
    } cases[] = {
        {"within 2 ms before", at(22100), 0.0f, 1.0f, 22040},
        {"within 2 ms after", at(21960), 0.0f, 1.0f, 22040},
        {"out of reach: the quietest sample there", at(22200), 0.0f, 1.0f, 22200 - 88},
        {"a neighbour in between keeps it on its side", at(22060), at(22050), 1.0f, 22051},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sampleOf(ZeroCrossingSnap::snapPositionBetween(audio, 44100.0, c.position, c.low, c.high)),
                  c.expected)
            << c.name;

    for (const float end : {0.0f, 1.0f, -0.25f, 1.5f, notANumber})
    {
        const float snapped = ZeroCrossingSnap::snapPosition(audio, 44100.0, end);
        // The two ends, values outside 0 to 1 and NaN come back unchanged. NaN never equals
        // itself, hence the separate test.
        EXPECT_TRUE(snapped == end || (std::isnan(end) && std::isnan(snapped))) << end;
    }
    const juce::AudioBuffer<float> empty;
    // With no samples to search, the position is returned as given.
    EXPECT_EQ(ZeroCrossingSnap::snapPosition(empty, 44100.0, 0.5f), 0.5f);
}
