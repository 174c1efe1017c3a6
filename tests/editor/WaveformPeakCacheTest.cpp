#include "editor/WaveformPeakCache.h"

#include <gtest/gtest.h>

namespace
{
// 1000 silent samples on two channels with three known peaks.
juce::AudioBuffer<float> spikes()
{
    juce::AudioBuffer<float> b(2, 1000);
    b.clear();
    b.setSample(0, 150, 0.5f);
    b.setSample(1, 520, -0.9f); // the largest magnitude counts, whatever its sign or channel
    b.setSample(0, 999, 0.25f);
    return b;
}

WaveformViewport zoomedTo(float zoom, float startFraction)
{
    // Zooming around x = 0 from the whole view keeps the left edge at 0; a pan then moves it.
    WaveformViewport view;
    view.zoomAround(0.0f, 100.0f, (zoom - 1.0f) / 0.5f);
    if (startFraction > 0.0f)
    {
        view.beginPan(100.0f);
        view.panTo(100.0f - startFraction * 100.0f * zoom, 100.0f);
        view.endPan();
    }
    return view;
}
} // namespace

TEST(WaveformPeakCache, EachColumnHoldsTheLargestMagnitudeOfItsSpan)
{
    const auto buffer = spikes();
    struct Case
    {
        const char* name;
        WaveformViewport view;
        int width;
        std::vector<std::pair<int, float>> peaks; // every other column is 0
    };
    const Case cases[] = {
        {"whole buffer", WaveformViewport(), 10, {{1, 0.5f}, {5, 0.9f}, {9, 0.25f}}},
        {"right half", zoomedTo(2.0f, 0.5f), 10, {{0, 0.9f}, {9, 0.25f}}},
        // Wider than the samples: spans of no sample stay 0, sample 520 shows in its own column.
        {"more columns than samples", zoomedTo(2.0f, 0.5f), 2000, {{83, 0.9f}, {1999, 0.25f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WaveformPeakCache cache;
        cache.rebuild(&buffer, c.width, c.view);
        ASSERT_EQ(cache.cachedWidth(), c.width);
        ASSERT_EQ(static_cast<int>(cache.peaks().size()), c.width);
        std::vector<float> expected(static_cast<size_t>(c.width), 0.0f);
        for (auto [column, peak] : c.peaks)
            expected[static_cast<size_t>(column)] = peak;
        for (int j = 0; j < c.width; ++j)
            ASSERT_FLOAT_EQ(cache.peaks()[static_cast<size_t>(j)], expected[static_cast<size_t>(j)])
                << "column " << j;
    }
}

TEST(WaveformPeakCache, NothingToDrawEmptiesTheCache)
{
    const auto buffer = spikes();
    const juce::AudioBuffer<float> empty;
    WaveformPeakCache cache;
    cache.rebuild(&buffer, 10, {});
    ASSERT_EQ(cache.cachedWidth(), 10);

    cache.rebuild(&empty, 10, {});
    EXPECT_EQ(cache.cachedWidth(), 0);
    EXPECT_TRUE(cache.peaks().empty());
    cache.rebuild(&buffer, 0, {});
    EXPECT_TRUE(cache.peaks().empty());
    cache.rebuild(nullptr, 10, {});
    EXPECT_TRUE(cache.peaks().empty());
}
