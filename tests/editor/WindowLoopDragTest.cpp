// The LOOP button in the open window, driven by real pointer events from the X server (XTEST)
// while the audio device plays: each drag gesture renders the loop once and drops that one file
// into another program's window; with SHIFT held, the loop's MIDI file.
#include "editor/LoopDragButton.h"
#include "support/EditorHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#if VORLO_HAVE_XTEST
#include "support/WindowDragOut.h" // last: Xlib's macros must not reach other headers

using WindowLoopDrag = DragOutWindow;

namespace
{
int filesIn(const juce::File& folder, const char* pattern)
{
    return folder.getNumberOfChildFiles(juce::File::findFiles, pattern);
}

juce::File droppedFile(const juce::String& uriList)
{
    const auto uri = uriList.trim();
    return uri.startsWith("file://") ? juce::File(juce::URL::removeEscapeChars(uri.substring(7)))
                                     : juce::File();
}
} // namespace

TEST_F(WindowLoopDrag, EachGestureRendersOneFileAndDropsItIntoAnotherProgram)
{
    ASSERT_NE(h.device, nullptr);
    h.processor->params().setNotifyingHost(Param::targetBPM, 120.0f);

    auto& button = h.find<LoopDragButton>("loopDrag");
    ASSERT_TRUE(button.isShowing());
    ASSERT_EQ(button.getBars(), 4);
    const auto onButton = button.getScreenBounds().getCentre();

    DropTarget target(pointer.display, {20, 20, 160, 160});
    const juce::Point<int> onTarget(100, 100);
    pointer.onEvents = [&target] { target.handleEvents(); };

    struct Gesture
    {
        bool shift;
        const char* extension;
        int wavFilesAfter;
    };
    const Gesture gestures[] = {{false, ".wav", 1}, {false, ".wav", 2}, {true, ".mid", 3}};
    juce::Array<juce::File> dropped;
    for (const auto& gesture : gestures)
    {
        SCOPED_TRACE(juce::String("gesture ") + juce::String(dropped.size() + 1));
        ASSERT_TRUE(frontmostAt(h, pointer, window, onButton)) << "another window covers the button";
        if (gesture.shift)
            pointer.key(XK_Shift_L, true);
        dragAndDrop(pointer, target, onButton, onTarget,
                    [&] { EXPECT_EQ(target.source, window) << "the drag did not reach the other program"; });
        if (gesture.shift)
            pointer.key(XK_Shift_L, false);
        EXPECT_TRUE(target.dropped);
        const auto file = droppedFile(target.droppedData);
        EXPECT_TRUE(file.existsAsFile()) << target.droppedData;
        EXPECT_EQ(file.getFileExtension(), juce::String(gesture.extension));
        EXPECT_EQ(file.getParentDirectory(), temporary.path());
        EXPECT_FALSE(dropped.contains(file));
        dropped.add(file);
        // One render per gesture: its WAV and its MIDI file.
        EXPECT_EQ(filesIn(temporary.path(), "*.wav"), gesture.wavFilesAfter);
        EXPECT_EQ(filesIn(temporary.path(), "*.mid"), gesture.wavFilesAfter);
    }

    // The first drop is four bars at 120 BPM of stereo 24-bit audio at the device's rate.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(dropped[0].createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 4 * 4 * 24000);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    EXPECT_EQ(reader->sampleRate, EditorHarness::sampleRate);
}

// A click without a drag steps the length; the session renders what the button shows.
TEST_F(WindowLoopDrag, AClickStepsTheBarsTheSessionRenders)
{

    auto& button = h.find<LoopDragButton>("loopDrag");
    auto& loop = h.processor->getSession().getLoopExport();
    pointer.moveTo(button.getScreenBounds().getCentre());
    for (const int expected : {8, 1, 2, 4})
    {
        pointer.press();
        pointer.release();
        EXPECT_EQ(button.getBars(), expected);
        EXPECT_EQ(loop.getBars(), expected);
    }
}
#else
TEST(WindowLoopDrag, EachGestureRendersOneFileAndDropsItIntoAnotherProgram)
{
    GTEST_SKIP() << "built without the XTest library (Debian package libxtst-dev)";
}
#endif
