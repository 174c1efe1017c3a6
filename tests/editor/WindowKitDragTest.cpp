// The KIT button and the Ctrl-drag of a slice in the open window, driven by real pointer and key
// events from the X server (XTEST), with the harness's audio device running: one gesture writes one
// kit folder (or one WAV file) and drags it by the desktop's drag and drop into another program.
#include "editor/KitButton.h"
#include "editor/WaveformDisplay.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

#if VORLO_HAVE_XTEST
#include "support/WindowDragOut.h" // last: Xlib's macros must not reach other headers

using WindowKitDrag = DragOutWindow;

namespace
{
// The kits in `folder`: the harness's break has no file, so its kits are named "break".
juce::Array<juce::File> kitsIn(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findDirectories, false, "break*");
}
} // namespace

TEST_F(WindowKitDrag, EachGestureOfTheKitButtonDropsOneNewKitFolderIntoAnotherProgram)
{

    auto& button = h.find<KitButton>("kit");
    ASSERT_TRUE(button.isShowing());
    const auto onButton = button.getScreenBounds().getCentre();
    DropTarget target(pointer.display, {20, 20, 160, 160});
    pointer.onEvents = [&target] { target.handleEvents(); };
    const int slices = h.processor->getPlayer().getNumSlices();

    const char* const expectedFolders[] = {"break", "break(2)"};
    for (int gesture = 1; gesture <= 2; ++gesture)
    {
        SCOPED_TRACE("gesture " + std::to_string(gesture));
        ASSERT_TRUE(frontmostAt(h, pointer, window, onButton)) << "another window covers the button";
        dragAndDrop(pointer, target, onButton, {100, 100},
                    [&]
                    {
                        EXPECT_EQ(kitsIn(temporary.path()).size(), gesture);
                        EXPECT_EQ(target.source, window) << "the drag did not reach the other program";
                    });
        EXPECT_TRUE(target.dropped);
        const auto kit = temporary.file(expectedFolders[gesture - 1]);
        EXPECT_EQ(target.droppedData.trim(), "file://" + kit.getFullPathName());
        EXPECT_EQ(kitsIn(temporary.path()).size(), gesture);
        EXPECT_EQ(kit.findChildFiles(juce::File::findFiles, false, "*.wav").size(), slices);
        EXPECT_TRUE(kit.getChildFile("break.sfz").existsAsFile());
    }
}

TEST_F(WindowKitDrag, ACtrlDragOfASliceDropsItsWavFileAndAPlainDragStillMovesAMarker)
{

    auto& waveform = h.find<WaveformDisplay>("waveform");
    const auto positions = h.processor->getPlayer().getSlicePositions();
    ASSERT_GE(positions.size(), 5u);
    const auto at = [&waveform](float fraction)
    {
        return waveform.getScreenPosition() +
               juce::Point<int>((int)(fraction * (float)waveform.getWidth()), waveform.getHeight() / 2);
    };
    DropTarget target(pointer.display, {20, 20, 160, 160});
    pointer.onEvents = [&target] { target.handleEvents(); };
    const auto wavFiles = [this]
    { return temporary.path().findChildFiles(juce::File::findFiles, false, "*.wav"); };

    const auto inSlice3 = at((positions[3] + positions[4]) * 0.5f);
    ASSERT_TRUE(frontmostAt(h, pointer, window, inSlice3)) << "another window covers the waveform";
    pointer.key(XK_Control_L, true);
    dragAndDrop(pointer, target, inSlice3, {100, 100},
                [&]
                {
                    EXPECT_EQ(wavFiles().size(), 1);
                    EXPECT_EQ(target.source, window) << "the drag did not reach the other program";
                });
    pointer.key(XK_Control_L, false);
    EXPECT_TRUE(target.dropped);
    const auto slice = temporary.file("break 03.wav");
    EXPECT_EQ(target.droppedData.trim(), "file://" + slice.getFullPathName());
    ASSERT_EQ(wavFiles().size(), 1);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::FileInputStream(slice), true));
    ASSERT_NE(reader, nullptr);
    const int length = h.processor->getPlayer().getBufferLength();
    EXPECT_EQ(reader->lengthInSamples,
              (juce::int64)((int)(positions[4] * (float)length) - (int)(positions[3] * (float)length)));
    EXPECT_EQ(h.processor->getPlayer().getSlicePositions(), positions) << "the Ctrl-drag moved a marker";

    // Without Ctrl the same kind of gesture on a marker moves it and writes nothing.
    const auto onMarker2 = at(positions[2]);
    ASSERT_TRUE(frontmostAt(h, pointer, window, onMarker2)) << "another window covers the waveform";
    pointer.press();
    for (int step = 1; step <= 6; ++step)
        pointer.moveTo(onMarker2 + juce::Point<int>(5 * step, 0));
    pointer.release();
    pumpMessages(100);
    EXPECT_GT(h.processor->getPlayer().getSlicePositions()[2], positions[2]);
    EXPECT_EQ(wavFiles().size(), 1);
}
#else
TEST(WindowKitDrag, EachGestureOfTheKitButtonDropsOneNewKitFolderIntoAnotherProgram)
{
    GTEST_SKIP() << "built without the XTest library (Debian package libxtst-dev)";
}

TEST(WindowKitDrag, ACtrlDragOfASliceDropsItsWavFileAndAPlainDragStillMovesAMarker)
{
    GTEST_SKIP() << "built without the XTest library (Debian package libxtst-dev)";
}
#endif
