// The window over a session whose break has gone: MISSING with the old folder in place of the
// waveform, LOCATE clicked with the mouse, the folder choice answered by the test instead of the
// system's chooser, and the break back in the waveform.
#include "support/EditorHarness.h"
#include "support/TestAudioFile.h"
#include "support/WindowMouse.h"

#include <gtest/gtest.h>

TEST(WindowMissingBreak, ShowsMissingInPlaceOfTheWaveformAndLocateBringsTheBreakBack)
{
    EditorHarness h;
    auto& editor = *h.editor;
    // The break moves from "music/old" to "far/deep/down" during the test, while "else/c.wav" is
    // what the instrument holds just before the restore.
    const auto oldFile = h.stores.root().file("music/old/b.wav");
    const auto other = h.stores.root().file("else/c.wav");
    const auto far = h.stores.root().file("far");
    const auto moved = far.getChildFile("deep/down/b.wav");
    oldFile.getParentDirectory().createDirectory();
    other.getParentDirectory().createDirectory();
    moved.getParentDirectory().createDirectory();
    // The lengths differ, 60000 samples against 30000, so the buffer length at the end tells which
    // break is loaded.
    ASSERT_TRUE(TestAudioFile::write(oldFile, TestAudioFile::makeTone(2, 60000), 48000.0));
    ASSERT_TRUE(TestAudioFile::write(other, TestAudioFile::makeTone(2, 30000), 48000.0));

    // An ASSERT in here leaves only the lambda; the test itself carries on after a failed load.
    const auto load = [&](const juce::File& file)
    {
        ASSERT_TRUE(editor.attemptFilePreload(file));
        pumpMessagesUntil([&] { return !editor.isLoading(); }, 10000);
        ASSERT_EQ(editor.getCurrentFilePath(), file.getFullPathName());
    };
    load(oldFile);
    // An added marker makes the slice map differ from the one the load left, so the comparison at
    // the end shows that the saved map came back.
    h.processor->getSession().addMarker(0.3f);
    const auto slices = h.processor->getPlayer().getSlicePositions();
    juce::MemoryBlock state;
    // The state is taken while the old file is loaded. Loading the other one afterwards gives the
    // restore a playing break to clear away, and the file is moved only then, so the saved path no
    // longer leads to it.
    h.processor->getStateInformation(state);
    load(other);
    ASSERT_TRUE(oldFile.moveFileTo(moved));

    auto& view = editor.missingBreakView();
    auto& waveform = h.find<juce::Component>("waveform");
    EXPECT_FALSE(view.isVisible());

    h.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const auto& finder = h.processor->getSession().getMissingBreak();
    // Checked without pumping messages: the view must already stand in for the waveform when
    // setStateInformation() returns.
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(view.getBounds(), waveform.getBounds()) << "in place of the waveform";
    EXPECT_EQ(view.getTitle(), "MISSING: b.wav");
    EXPECT_EQ(view.getFolderText(), "WAS IN " + oldFile.getParentDirectory().getFullPathName());

    // The restore starts a search by itself. It has to end without success here, or LOCATE would
    // have nothing left to do.
    pumpMessagesUntil([&] { return finder.getPhase() == MissingBreakFinder::Phase::notFound; }, 20000);
    EXPECT_EQ(view.getStatus(), "NOT FOUND NEARBY: LOCATE IT") << "the automatic search ends without it";
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(view.locateButton().isVisible());
    EXPECT_FALSE(view.cancelButton().isVisible());
    EXPECT_EQ(h.processor->getPlayer().getBufferLength(), 0)
        << "the break from before the restore is not this session's";

    juce::File offeredStart;
    // Answers at once, inside the click, where a real chooser would answer later. The folder given
    // is two levels above the break, so the search has to go down through "deep/down" to reach it.
    view.chooseFolder = [&](const juce::File& startIn, MissingBreakView::FolderChosen done)
    {
        offeredStart = startIn;
        done(far);
    };
    {
        WindowMouse mouse(editor);
        mouse.click(view.locateButton());
        EXPECT_EQ(offeredStart, oldFile.getParentDirectory()) << "the chooser opens where the break was";
        // Both conditions are needed: the break being found and its audio being loaded are
        // separate steps, and the checks below read the loaded buffer.
        pumpMessagesUntil([&] { return !finder.isMissing() && !editor.isLoading(); }, 20000);
    }

    EXPECT_FALSE(view.isVisible());
    EXPECT_TRUE(waveform.isVisible());
    EXPECT_EQ(editor.getCurrentFilePath(), moved.getFullPathName());
    EXPECT_EQ(editor.shownFileName(), "b.wav");
    EXPECT_EQ(h.processor->getPlayer().getBufferLength(), 60000);
    // The map saved with the session, added marker included, is applied to the file at its new
    // place.
    EXPECT_EQ(h.processor->getPlayer().getSlicePositions(), slices);
}

// LOCATE searches where the user points; a folder without the break says so and LOCATE stays.
TEST(WindowMissingBreak, AFolderWithoutTheBreakIsReportedAndLocateStaysOffered)
{
    EditorHarness h;
    const auto gone = h.stores.root().file("music/old/b.wav");
    const auto empty = h.stores.root().file("empty");
    gone.getParentDirectory().createDirectory();
    empty.createDirectory();
    ASSERT_TRUE(TestAudioFile::write(gone, TestAudioFile::makeTone(2, 40000), 48000.0));
    ASSERT_TRUE(h.editor->attemptFilePreload(gone));
    pumpMessagesUntil([&] { return !h.editor->isLoading(); }, 10000);
    juce::MemoryBlock state;
    h.processor->getStateInformation(state);
    // Deleted rather than moved, so neither the automatic search nor LOCATE has a file to find.
    ASSERT_TRUE(gone.deleteFile());

    h.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const auto& finder = h.processor->getSession().getMissingBreak();
    // The automatic search must be over before LOCATE is clicked, so that its result is not taken
    // for that of the chosen folder.
    pumpMessagesUntil([&] { return finder.getPhase() == MissingBreakFinder::Phase::notFound; }, 20000);

    auto& view = h.editor->missingBreakView();
    view.chooseFolder = [&](const juce::File&, MissingBreakView::FolderChosen done) { done(empty); };
    WindowMouse mouse(*h.editor);
    mouse.click(view.locateButton());
    pumpMessagesUntil([&] { return finder.getPhase() == MissingBreakFinder::Phase::notFound; }, 20000);
    // The phase was notFound before the click as well, so this text is what shows that the chosen
    // folder was searched: the automatic search ends with "NOT FOUND NEARBY: LOCATE IT" and names
    // no folder.
    EXPECT_EQ(view.getStatus(), "NOTHING MATCHED IN " + empty.getFullPathName());
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(view.locateButton().isShowing());

    // Giving up in the chooser changes nothing.
    view.chooseFolder = [&](const juce::File&, MissingBreakView::FolderChosen done) { done({}); };
    // The chooser now answers with an empty File, which stands for no choice. The phase is read
    // straight after the click, with no messages pumped, so a search started by it would show.
    mouse.click(view.locateButton());
    EXPECT_EQ(finder.getPhase(), MissingBreakFinder::Phase::notFound);
}
