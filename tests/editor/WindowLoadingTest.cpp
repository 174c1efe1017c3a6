#include "support/EditorHarness.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

TEST(WindowLoading, ChosenAndDroppedFilesReachThePlayerTheWaveformAndTheLabels)
{
    EditorHarness h;
    auto& waveform = h.find<WaveformDisplay>("waveform");
    auto& info = h.find<juce::Label>("fileInfo");
    const auto first = h.stores.root().file("first break.wav");
    const auto second = h.stores.root().file("second.wav");
    ASSERT_TRUE(TestAudioFile::write(first, TestAudioFile::makeTone(2, 24000), 48000.0));
    ASSERT_TRUE(TestAudioFile::write(second, TestAudioFile::makeTone(1, 96000), 48000.0));

    EXPECT_FALSE(h.editor->attemptFilePreload({})); // a cancelled chooser
    EXPECT_FALSE(h.editor->attemptFilePreload(h.stores.root().file("missing.wav")));

    ASSERT_TRUE(h.editor->attemptFilePreload(first));
    EXPECT_TRUE(h.editor->isSpinnerShowing());
    pumpMessagesUntil([&] { return !h.editor->isLoading(); }, 10000);
    EXPECT_FALSE(h.editor->isSpinnerShowing());
    EXPECT_EQ(info.getText(), "first break.wav");
    EXPECT_EQ(h.processor->getLastLoadedFilePath(), first.getFullPathName());
    ASSERT_EQ(h.processor->player.getBufferLength(), 24000);
    EXPECT_EQ(waveform.getBuffer(), h.processor->player.getBuffer());
    EXPECT_EQ(waveform.getMarkerPositions(), h.processor->player.getSlicePositions());

    EXPECT_FALSE(h.editor->isInterestedInFileDrag({h.stores.root().file("notes.txt").getFullPathName()}));
    ASSERT_TRUE(h.editor->isInterestedInFileDrag({second.getFullPathName()}));
    h.editor->filesDropped({second.getFullPathName()}, 400, 200);
    pumpMessagesUntil([&] { return !h.editor->isLoading(); }, 10000);
    EXPECT_EQ(info.getText(), "second.wav");
    EXPECT_EQ(h.processor->player.getBufferLength(), 96000);
    EXPECT_EQ(waveform.getBuffer(), h.processor->player.getBuffer());
    EXPECT_EQ(waveform.getPeakCache().cachedWidth(), 820);
}
