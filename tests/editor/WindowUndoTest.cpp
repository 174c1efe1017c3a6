#include "support/EditorHarness.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

namespace
{
// The keys as the X11 window system hands them over: the key's own symbol as the code, the
// control character as the text.
const juce::KeyPress ctrlZ('z', juce::ModifierKeys::ctrlModifier, 0x1a);
const juce::KeyPress ctrlShiftZ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier,
                                0x1a);
const juce::KeyPress ctrlY('y', juce::ModifierKeys::ctrlModifier, 0x19);

// The window on the (virtual) screen with a break loaded from a file, so its edits are stored under
// the file's hash; keys arrive through the window's peer as the window system sends them, and what
// no component takes is what the host gets. The waveform is 820 pixels wide.
struct EditingWindow
{
    EditorHarness h;
    WaveformDisplay& waveform = h.find<WaveformDisplay>("waveform");
    MouseScript mouse{waveform};
    juce::File file = h.stores.root().file("edited.wav");
    juce::File other = h.stores.root().file("other.wav");

    EditingWindow()
    {
        if (!TestAudioFile::write(file, *EditorHarness::makeBreak(2.0), EditorHarness::sampleRate) ||
            !TestAudioFile::write(other, *EditorHarness::makeBreak(3.0), EditorHarness::sampleRate))
            throw std::runtime_error("test breaks not written");
        load(file);
        // Markers land exactly under the mouse, not on the nearest zero crossing.
        auto& snapMarkers = h.find<juce::ToggleButton>("options.snapMarkers");
        snapMarkers.setToggleState(false, juce::sendNotificationSync);
        h.editor->addToDesktop(0);
        h.editor->setVisible(true);
        h.editor->grabKeyboardFocus();
    }

    void load(const juce::File& f)
    {
        if (!h.editor->attemptFilePreload(f))
            throw std::runtime_error("load refused");
        pumpMessagesUntil([&] { return !h.editor->isLoading(); }, 10000);
        if (h.editor->getCurrentFilePath() != f.getFullPathName())
            throw std::runtime_error("load did not finish");
    }

    bool press(const juce::KeyPress& key)
    {
        auto* peer = h.editor->getPeer();
        if (peer == nullptr)
            throw std::runtime_error("the window has no peer");
        return peer->handleKeyPress(key);
    }

    std::vector<float> positions() const { return h.processor->getPlayer().getSlicePositions(); }
    SlicePersistence& store() { return h.processor->getSession().getLoads().getSliceStore(); }
};

::testing::AssertionResult samePositions(const std::vector<float>& actual, const std::vector<float>& expected,
                                         float tolerance)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " boundaries, expected " << expected.size()
                                             << ": " << SlicePersistence::formatPositions(actual);
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "boundary " << i << " is " << actual[i] << ", expected " << expected[i] << " in "
                   << SlicePersistence::formatPositions(actual);
    return ::testing::AssertionSuccess();
}

std::vector<float> even(int count)
{
    return SliceMap::evenPositions(count);
}

// One step of the editing session: what the user does and what the player then holds ("sliceMode"
// in the file's stored state, and the boundaries unless AUTO places them).
struct Edit
{
    const char* what;
    std::function<void(EditingWindow&)> act;
    std::vector<float> expected; // empty: whatever AUTO found
    const char* sliceMode;
};

struct Seen
{
    std::vector<float> positions;
    juce::String sliceMode;
};
} // namespace

// Every kind of edit, made with the mouse and keys, then undone to the start with Ctrl+Z and redone
// to the end with Ctrl+Shift+Z and Ctrl+Y: the player, the markers, "numSlices" and the file's
// stored state are those of each step on the way.
TEST(WindowUndo, AnEditingSessionUndoneToTheStartAndRedoneToTheEnd)
{
    EditingWindow w;
    const float x300 = 300.0f / 820.0f, x560 = 560.0f / 820.0f;
    const Edit edits[] = {
        {"type 4 slices", [](EditingWindow& e) { e.h.type("slicesInput", "4"); }, even(4), "even"},
        {"drag the middle marker in three moves",
         [](EditingWindow& e)
         {
             e.mouse.press(411.0f);
             for (float x : {380.0f, 340.0f, 300.0f})
             {
                 e.mouse.dragTo(x);
                 pumpMessages(40); // ticks of the session between the moves
             }
             e.mouse.release(300.0f);
         },
         {0.0f, 0.25f, x300, 0.75f, 1.0f},
         "even"},
        {"add a marker with a right click",
         [](EditingWindow& e) { e.mouse.rightClick(560.0f); },
         {0.0f, 0.25f, x300, x560, 0.75f, 1.0f},
         "even"},
        {"remove the first inner marker with a double click",
         [](EditingWindow& e) { e.mouse.doubleClick(206.0f); },
         {0.0f, x300, x560, 0.75f, 1.0f},
         "even"},
        {"AUTO",
         [](EditingWindow& e)
         {
             e.h.press("autoSlice");
             pumpMessagesUntil([&] { return !e.h.editor->isAutoSlicing(); }, 20000);
         },
         {},
         "auto"},
        {"EVEN", [](EditingWindow& e) { e.h.click("evenSlice"); }, even(4), "even"},
        {"type 6 slices", [](EditingWindow& e) { e.h.type("slicesInput", "6"); }, even(6), "even"},
    };

    // What the store holds once the state the window posted is written. An urgent edit's save (a
    // 100 ms debounce) may have been written already on a slow machine; every step changes the
    // positions, so the store's content shows the step reached it either way.
    const auto stored = [&w]() -> Seen
    {
        w.store().saveImmediately();
        SlicePersistence::SavedState state;
        SlicePersistence::loadState(SlicePersistence::computeFileHash(w.file), state);
        EXPECT_EQ(static_cast<int>(state.parameterState["numSlices"]),
                  static_cast<int>(state.slicePositions.size()) - 1);
        return {state.slicePositions, state.parameterState["sliceMode"].toString()};
    };
    const auto expectStep = [&](const Seen& step, const std::string& where)
    {
        SCOPED_TRACE(where);
        EXPECT_TRUE(samePositions(w.positions(), step.positions, 0.0f));
        EXPECT_TRUE(samePositions(w.waveform.getMarkerPositions(), step.positions, 0.0f));
        EXPECT_EQ(w.h.processor->params().asInt(Param::numSlices),
                  static_cast<int>(step.positions.size()) - 1);
        const auto inStore = stored();
        EXPECT_TRUE(samePositions(inStore.positions, step.positions, 1e-6f)); // six decimals
        EXPECT_EQ(inStore.sliceMode, step.sliceMode);
        // Blocks of the running device go by and change nothing.
        const auto rendered = w.h.device->renderedSamples();
        pumpMessagesUntil(
            [&] { return w.h.device->renderedSamples() > rendered + 4 * AudioDeviceThread::blockSize; },
            2000);
        EXPECT_TRUE(samePositions(w.positions(), step.positions, 0.0f));
    };

    // Nothing edited yet: the key is the host's.
    EXPECT_FALSE(w.press(ctrlZ));
    w.store().saveImmediately();
    std::vector<Seen> steps{{w.positions(), "even"}};

    for (const auto& edit : edits)
    {
        SCOPED_TRACE(edit.what);
        edit.act(w);
        pumpMessages(40);
        if (!edit.expected.empty())
        {
            ASSERT_TRUE(samePositions(w.positions(), edit.expected, 1e-6f));
        }
        else
        {
            ASSERT_FALSE(samePositions(w.positions(), steps.back().positions, 1e-4f)); // AUTO moved them
        }
        steps.push_back({w.positions(), edit.sliceMode});
        expectStep(steps.back(), "edited");
    }
    ASSERT_EQ(w.h.processor->getSession().getSliceHistory().undoableSteps(),
              static_cast<int>(std::size(edits)));

    for (size_t k = steps.size() - 1; k > 0; --k)
    {
        ASSERT_TRUE(w.press(ctrlZ));
        pumpMessages(40);
        expectStep(steps[k - 1], "undone to step " + std::to_string(k - 1));
    }
    EXPECT_FALSE(w.press(ctrlZ));
    EXPECT_TRUE(samePositions(w.positions(), steps.front().positions, 0.0f));

    for (size_t k = 1; k < steps.size(); ++k)
    {
        ASSERT_TRUE(w.press(k % 2 == 1 ? ctrlShiftZ : ctrlY));
        pumpMessages(40);
        expectStep(steps[k], "redone to step " + std::to_string(k));
    }
    EXPECT_FALSE(w.press(ctrlShiftZ));
    EXPECT_FALSE(w.press(ctrlY));
    EXPECT_TRUE(samePositions(w.positions(), steps.back().positions, 0.0f));
}

// With nothing to undo or redo the keys go on to the host; a new edit forgets what could be redone;
// another break starts with nothing to undo; the keys without Ctrl still play slices.
TEST(WindowUndo, KeysGoOnToTheHostWhenThereIsNothingToUndoOrRedo)
{
    EditingWindow w;
    const auto loaded = w.positions();
    for (const auto& key : {ctrlZ, ctrlShiftZ, ctrlY})
        EXPECT_FALSE(w.press(key)) << key.getTextDescription();
    EXPECT_EQ(w.positions(), loaded);

    w.h.type("slicesInput", "4");
    ASSERT_EQ(w.positions(), even(4));
    EXPECT_FALSE(w.press(ctrlY));
    EXPECT_TRUE(w.press(ctrlZ));
    EXPECT_EQ(w.positions(), loaded);
    EXPECT_FALSE(w.press(ctrlZ));
    EXPECT_TRUE(w.press(ctrlY));
    EXPECT_EQ(w.positions(), even(4));

    w.mouse.rightClick(300.0f);
    ASSERT_EQ(w.positions().size(), 6u);
    EXPECT_TRUE(w.press(ctrlZ));
    w.mouse.rightClick(500.0f); // a new edit: the add at 300 cannot come back
    const auto added = w.positions();
    ASSERT_EQ(added.size(), 6u);
    EXPECT_FALSE(w.press(ctrlShiftZ));
    EXPECT_EQ(w.positions(), added);
    EXPECT_TRUE(w.press(ctrlZ));
    EXPECT_EQ(w.positions(), even(4));
    EXPECT_TRUE(w.press(ctrlZ));
    EXPECT_EQ(w.positions(), loaded);
    EXPECT_FALSE(w.press(ctrlZ));

    w.mouse.rightClick(500.0f);
    w.load(w.other);
    for (const auto& key : {ctrlZ, ctrlShiftZ, ctrlY})
        EXPECT_FALSE(w.press(key)) << key.getTextDescription();

    // A drag that goes nowhere is no step.
    const auto before = w.positions();
    w.mouse.press(static_cast<float>(w.waveform.getWidth()) * (before[1] + 0.001f));
    w.mouse.release(static_cast<float>(w.waveform.getWidth()) * (before[1] + 0.001f));
    EXPECT_FALSE(w.press(ctrlZ));

    // The letter alone still plays its slice.
    EXPECT_TRUE(w.press(juce::KeyPress('z', {}, 'z')));
    const auto playing = w.h.processor->getPlayer().getPlaybackSnapshot();
    EXPECT_TRUE(playing.voice.playing);
    EXPECT_EQ(playing.voice.currentSlice, 25 % w.h.processor->getPlayer().getNumSlices());
}

TEST(WindowUndo, OnlyCtrlWithZOrYIsAHistoryKey)
{
    using History = KeyboardShortcuts::HistoryKey;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    struct Case
    {
        juce::KeyPress key;
        History expected;
    };
    const Case cases[] = {
        {ctrlZ, History::undo},
        {juce::KeyPress('Z', ctrl, 0), History::undo},
        {ctrlShiftZ, History::redo},
        {juce::KeyPress('z', ctrl | shift, 0), History::redo},
        {ctrlY, History::redo},
        {juce::KeyPress('Y', ctrl, 0), History::redo},
        {juce::KeyPress('y', ctrl | shift, 0x19), History::none},
        {juce::KeyPress('z', ctrl | alt, 0), History::none},
        {juce::KeyPress('z', {}, 'z'), History::none},
        {juce::KeyPress('Z', shift, 'Z'), History::none},
        {juce::KeyPress('y', {}, 'y'), History::none},
        {juce::KeyPress('x', ctrl, 0x18), History::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardShortcuts::historyKeyFor(c.key), c.expected) << c.key.getTextDescription();
}
