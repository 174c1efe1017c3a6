// The MIDI drag button in the open window, driven by real pointer events from the X server (XTEST):
// one drag gesture writes one file and drags it by the desktop's drag and drop into another
// program's window.
#include "editor/MidiDragButton.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

#if VORLO_HAVE_XTEST
#include "support/XDragAndDrop.h"

namespace
{
int midiFilesIn(const juce::File& folder)
{
    return folder.getNumberOfChildFiles(juce::File::findFiles, "*.mid");
}
} // namespace

TEST(WindowMidiDrag, EachGestureWritesOneFileAndDropsItIntoAnotherProgram)
{
    RealPointer pointer;
    if (!pointer.usable())
        GTEST_SKIP() << "no X server with the XTEST extension (run under xvfb-run)";

    TempDirectory temporary;
    ScopedEnvironmentVariable tmpdir("TMPDIR", temporary.path().getFullPathName());
    EditorHarness h; // a two-second break in 8 slices

    // Clear of the other windows tests put on the screen; the smallest xvfb-run screen is 640 x 480.
    h.editor->setTopLeftPosition(300, 240);
    h.editor->addToDesktop(0);
    h.editor->setVisible(true);
    auto* peer = h.editor->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto window = (unsigned long)(juce::pointer_sized_uint)peer->getNativeHandle();
    pumpMessagesUntil([&] { return pointer.isViewable(window); }, 3000);
    ASSERT_TRUE(pointer.isViewable(window));
    h.editor->toFront(false);
    pumpMessages(100);

    auto& button = h.find<MidiDragButton>("midiDrag");
    ASSERT_TRUE(button.isShowing());
    const auto onButton = button.getScreenBounds().getCentre();

    // Up and to the left of the window, where nothing else lies.
    DropTarget target(pointer.display, {20, 20, 160, 160});
    const juce::Point<int> onTarget(100, 100);
    pointer.onEvents = [&target] { target.handleEvents(); };

    const char* const expectedFiles[] = {"vorlo_sequence.mid", "vorlo_sequence(2).mid"};
    for (int gesture = 1; gesture <= 2; ++gesture)
    {
        SCOPED_TRACE("gesture " + std::to_string(gesture));
        target.clear();
        pointer.moveTo(onButton);
        ASSERT_EQ(pointer.windowUnderPointer(), window) << "another window covers the button";
        pointer.press();

        // Out of the button, across the window and onto the other program: many drag events.
        constexpr int steps = 12;
        for (int step = 1; step <= steps; ++step)
            pointer.moveTo(onButton + (onTarget - onButton) * step / steps);
        EXPECT_EQ(midiFilesIn(temporary.path()), gesture);
        EXPECT_EQ(target.source, window) << "the drag did not reach the other program";

        pointer.release();
        pumpMessagesUntil(
            [&]
            {
                target.handleEvents();
                return target.droppedData.isNotEmpty();
            },
            3000);
        EXPECT_TRUE(target.dropped);
        const auto file = temporary.file(expectedFiles[gesture - 1]);
        EXPECT_EQ(target.droppedData.trim(), "file://" + file.getFullPathName());
        EXPECT_EQ(midiFilesIn(temporary.path()), gesture);
    }

    // The first export is kept as it was: one note per step.
    juce::MidiFile midi;
    juce::FileInputStream in(temporary.file(expectedFiles[0]));
    ASSERT_TRUE(in.openedOk() && midi.readFrom(in));
    ASSERT_EQ(midi.getNumTracks(), 1);
    int notes = 0;
    for (const auto* event : *midi.getTrack(0))
        notes += event->message.isNoteOn() ? 1 : 0;
    EXPECT_EQ(notes, h.processor->getPlayer().getPlaybackSnapshot().numSteps);
    EXPECT_GT(notes, 0);
}
#else
TEST(WindowMidiDrag, EachGestureWritesOneFileAndDropsItIntoAnotherProgram)
{
    GTEST_SKIP() << "built without the XTest library (Debian package libxtst-dev)";
}
#endif
