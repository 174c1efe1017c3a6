// The MIDI drag button in the open window, driven by real pointer events from the X server (XTEST):
// one drag gesture writes one file and drags it by the desktop's drag and drop into another
// program's window.
#include "editor/MidiDragButton.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

#if VORLO_HAVE_XTEST
#include "support/WindowDragOut.h" // last: Xlib's macros must not reach other headers

using WindowMidiDrag = DragOutWindow;

namespace
{
int midiFilesIn(const juce::File& folder)
{
    return folder.getNumberOfChildFiles(juce::File::findFiles, "*.mid");
}
} // namespace

TEST_F(WindowMidiDrag, EachGestureWritesOneFileAndDropsItIntoAnotherProgram)
{

    auto& button = h.find<MidiDragButton>("midiDrag");
    ASSERT_TRUE(button.isShowing());
    const auto onButton = button.getScreenBounds().getCentre();

    // Up and to the left of the window, where nothing else lies.
    DropTarget target(pointer.display, {20, 20, 160, 160});
    pointer.onEvents = [&target] { target.handleEvents(); };

    const char* const expectedFiles[] = {"vorlo_sequence.mid", "vorlo_sequence(2).mid"};
    for (int gesture = 1; gesture <= 2; ++gesture)
    {
        SCOPED_TRACE("gesture " + std::to_string(gesture));
        ASSERT_TRUE(frontmostAt(h, pointer, window, onButton)) << "another window covers the button";
        // Out of the button, across the window and onto the other program: many drag events.
        dragAndDrop(pointer, target, onButton, {100, 100},
                    [&]
                    {
                        EXPECT_EQ(midiFilesIn(temporary.path()), gesture);
                        EXPECT_EQ(target.source, window) << "the drag did not reach the other program";
                    });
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
    EXPECT_EQ(notes, h.processor->getPlayer().getPlaybackSnapshot().sequencer.numSteps);
    EXPECT_GT(notes, 0);
}
#else
TEST(WindowMidiDrag, EachGestureWritesOneFileAndDropsItIntoAnotherProgram)
{
    GTEST_SKIP() << "built without the XTest library (Debian package libxtst-dev)";
}
#endif
