#include "support/EditorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(WaveformRefresh, PlayPositionsMoveWithoutRebuildingPeaks)
{
    EditorHarness h(2.0, EditorHarness::Audio::byTheTest); // the test moves the head block by block
    auto& waveform = h.find<WaveformDisplay>("waveform");
    const int builds = waveform.getPeakCache().buildCount();
    ASSERT_EQ(waveform.getPeakCache().cachedWidth(), 820);

    h.processor->getPlayer().triggerSlice(1, true);
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    std::vector<float> seen;
    for (int tick = 0; tick < 12; ++tick)
    {
        for (int b = 0; b < 4; ++b)
            h.processor->getPlayer().processBlock(block);
        // Waits for the next refresh to show the moved head (timers run late on a busy machine).
        const float last = seen.empty() ? 0.0f : seen.back();
        pumpMessagesUntil([&] { return waveform.getOverlay().play.position != last; }, 1000);
        seen.push_back(waveform.getOverlay().play.position);
    }

    EXPECT_TRUE(waveform.getOverlay().play.shown);
    EXPECT_TRUE(waveform.getOverlay().highlightCurrentSlice);
    std::sort(seen.begin(), seen.end());
    EXPECT_GE(std::unique(seen.begin(), seen.end()) - seen.begin(), 3)
        << "the refresh did not follow the play head";
    const auto& markers = waveform.getMarkerPositions();
    EXPECT_GE(seen.front(), markers[1]);
    EXPECT_LE(seen.back(), markers[2]);
    EXPECT_EQ(waveform.getPeakCache().buildCount(), builds);

    // Only a change of width, view or buffer rebuilds.
    h.editor->setSize(900, 550);
    EXPECT_EQ(waveform.getPeakCache().buildCount(), builds + 1);
    EXPECT_EQ(waveform.getPeakCache().cachedWidth(), 880);
}
