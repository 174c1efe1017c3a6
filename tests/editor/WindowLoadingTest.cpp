/*
 * Loads real audio files through the editor and checks that the labels, the waveform, the player
 * and the stored state agree afterwards. A load finishes while messages are pumped, so each
 * accepted file is followed by a wait on isLoading before its results are read. The second test
 * edits the slices of one file in a chain of steps, each starting from what the last one left, so
 * their order matters. After each step it compares the player's slices with the state stored under
 * the file's hash, and after some also with the session properties.
 */
#include "presets/SessionFile.h"
#include "support/EditorHarness.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

#include <cmath>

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
    // Checked before messages are pumped, while the load is still under way; after the wait the
    // spinner must be gone.
    EXPECT_TRUE(h.editor->isSpinnerShowing());
    pumpMessagesUntil([&] { return !h.editor->isLoading(); }, 10000);
    EXPECT_FALSE(h.editor->isSpinnerShowing());
    EXPECT_EQ(info.getText(), "first break.wav");
    EXPECT_EQ(h.processor->getLastLoadedFilePath(), first.getFullPathName());
    ASSERT_EQ(h.processor->getPlayer().getBufferLength(), 24000);
    EXPECT_EQ(waveform.getBuffer(), h.processor->getPlayer().getBuffer());
    EXPECT_EQ(waveform.getMarkerPositions(), h.processor->getPlayer().getSlicePositions());

    EXPECT_FALSE(h.editor->isInterestedInFileDrag({h.stores.root().file("notes.txt").getFullPathName()}));
    ASSERT_TRUE(h.editor->isInterestedInFileDrag({second.getFullPathName()}));
    // The second file is four times as long as the first, so the 96000 expected below cannot be
    // left over from the earlier load.
    h.editor->filesDropped({second.getFullPathName()}, 400, 200);
    pumpMessagesUntil([&] { return !h.editor->isLoading(); }, 10000);
    EXPECT_EQ(info.getText(), "second.wav");
    EXPECT_EQ(h.processor->getPlayer().getBufferLength(), 96000);
    EXPECT_EQ(waveform.getBuffer(), h.processor->getPlayer().getBuffer());
    EXPECT_EQ(waveform.getPeakCache().cachedWidth(), 820);
}

namespace
{
// Asks the store again on each call, so it can be polled. The result of loadState is dropped: a
// failed lookup has to show up as values that do not match.
SlicePersistence::SavedState storedState(const juce::File& file)
{
    SlicePersistence::SavedState state;
    SlicePersistence::loadState(SlicePersistence::computeFileHash(file), state);
    return state;
}

// Sizes are compared first, which keeps b[i] in range. The tolerance absorbs rounding but not an
// edit: one pixel of the 820 wide waveform is about 0.0012, over a hundred times 1e-5.
bool sameSlices(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 1e-5f)
            return false;
    return true;
}
} // namespace

// Every way the window changes the slices ends in the file's stored state, so the next load of the
// file (in this window or another) comes back with them.
TEST(WindowLoading, SliceEditsEvenAndAutoSlicingReachTheFilesStoredState)
{
    EditorHarness h;
    auto& waveform = h.find<WaveformDisplay>("waveform");
    const auto file = h.stores.root().file("edited.wav");
    ASSERT_TRUE(TestAudioFile::write(file, *EditorHarness::makeBreak(2.0), EditorHarness::sampleRate));
    ASSERT_TRUE(h.editor->attemptFilePreload(file));
    pumpMessagesUntil([&] { return !h.editor->isLoading(); }, 10000);
    ASSERT_EQ(h.editor->getCurrentFilePath(), file.getFullPathName());

    const auto storeFollows = [&](const juce::String& sliceMode)
    {
        const auto& player = h.processor->getPlayer();
        pumpMessagesUntil(
            [&]
            {
                const auto stored = storedState(file);
                return sameSlices(stored.slicePositions, player.getSlicePositions()) &&
                       stored.parameterState["sliceMode"].toString() == sliceMode;
            },
            3000);
        // Read again because the polled copy is local to the lambda and the wait may have timed
        // out; the checks then report the values that differ.
        const auto stored = storedState(file);
        EXPECT_TRUE(sameSlices(stored.slicePositions, player.getSlicePositions()))
            << "stored " << SlicePersistence::formatPositions(stored.slicePositions);
        EXPECT_EQ(stored.parameterState["sliceMode"].toString(), sliceMode);
        EXPECT_EQ(static_cast<int>(stored.parameterState["numSlices"]), player.getNumSlices());
    };
    // The session keeps the slices of the last add, remove, EVEN or AUTO (not of a drag).
    const auto sessionFollows = [&]
    {
        // A new PropertiesFile reads the file from disk, not values held in memory. There is no
        // wait here, so the session must already be written when this is called.
        juce::PropertiesFile session(SessionFile::getPropertiesFileOptions());
        EXPECT_EQ(session.getValue("slicePositions"),
                  SessionFile::formatSlicePositions(h.processor->getPlayer().getSlicePositions(),
                                                    h.processor->getPlayer().getNumSlices()));
    };

    h.type("slicesInput", "4");
    storeFollows("even");

    // 300 / 820 is about 0.366, between the even slices at 0.25 and 0.5, so the new marker becomes
    // index 2 of five.
    MouseScript(waveform).rightClick(300.0f);
    ASSERT_EQ(h.processor->getPlayer().getNumSlices(), 5);
    sessionFollows();
    storeFollows("even");

    // 350 / 820 is about 0.427, still below 0.5, so the dragged marker keeps index 2.
    MouseScript(waveform).drag(300.0f, 350.0f);
    ASSERT_NEAR(h.processor->getPlayer().getSlicePositions()[2], 350.0f / 820.0f, 1e-4f);
    storeFollows("even");

    h.press("autoSlice");
    pumpMessagesUntil([&] { return !h.editor->isAutoSlicing(); }, 20000);
    // The detected slices must be uneven, or EVEN below would have nothing to change and its
    // checks would prove little.
    ASSERT_FALSE(SliceEditController::isEvenDivision(h.processor->getPlayer().getSlicePositions(), 5));
    sessionFollows();
    storeFollows("auto");

    h.click("evenSlice");
    sessionFollows();
    storeFollows("even");
}
