// The KIT button, the slice drag and the export notice in the open window, with the harness's
// audio device running; the desktop drag itself is watched at the button (WindowKitDragTest drives
// the real one).
#include "editor/ExportNotice.h"
#include "editor/KitButton.h"
#include "support/EditorHarness.h"
#include "support/MouseScript.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Mouse events at window coordinates through the window's peer, as the window system delivers
// them, so JUCE's own mouse handling decides which component hears what.
class PeerMouse
{
public:
    explicit PeerMouse(EditorHarness& harness) : h(harness) {}

    // `down` is the button's state after the event, not a command: JUCE compares it with the
    // previous event and makes a move, press, drag or release of it. The ASSERT leaves only this
    // function, so without a peer the gesture goes on but delivers nothing.
    void send(juce::Point<int> at, bool down)
    {
        auto* peer = h.editor->getPeer();
        ASSERT_NE(peer, nullptr);
        // Each event is stamped 40 ms after the last without waiting, so the times JUCE sees keep
        // rising in order however fast the test runs.
        time += 40;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                               juce::ModifierKeys(down ? juce::ModifierKeys::leftButtonModifier : 0),
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, time);
    }

    // Presses at `from`, drags through `path` (offsets from `from`) and releases at the last point.
    void gesture(juce::Point<int> from, const std::vector<juce::Point<int>>& path)
    {
        // The pointer arrives with the button up first, so the next event is a change from up to
        // down at the same spot, which is a press.
        send(from, false);
        send(from, true);
        auto at = from;
        // The offsets do not add up: from (100, 50), {10, 0} and {40, 0} lead to (110, 50) and
        // (140, 50). An empty path leaves `at` on the start, so the release completes a plain
        // click.
        for (const auto offset : path)
            send(at = from + offset, true);
        send(at, false);
    }

private:
    EditorHarness& h;
    juce::int64 time = juce::Time::currentTimeMillis();
};

// The order of the members matters. The folder exists before TMPDIR names it, and TMPDIR is set
// before the harness builds the instrument and its window. Destruction runs backwards, so the
// window is gone before the variable and the folder are. `button` and `notice` refer into `h` and
// must come after it.
struct KitWindow
{
    TempDirectory temporary;
    ScopedEnvironmentVariable tmpdir{"TMPDIR", temporary.path().getFullPathName()};
    EditorHarness h;
    KitButton& button = h.find<KitButton>("kit");
    ExportNotice& notice = h.find<ExportNotice>("exportNotice");
    int clicks = 0;
    // One entry for each external drag the button started, holding the paths it handed over.
    std::vector<juce::StringArray> drags;

    // A length of 0.0 gives a window with no sample loaded, which the notice test uses for its
    // refused drag.
    explicit KitWindow(double breakSeconds = 2.0) : h(breakSeconds)
    {
        // Being on the desktop gives the editor its native peer; PeerMouse has nothing to send
        // events through without one.
        h.editor->addToDesktop(0); // shown, as a host shows it
        h.editor->setVisible(true);
        button.onClick = [this] { ++clicks; }; // the real one opens the folder chooser
        // Records the paths instead of starting a desktop drag, which would need another program
        // to drop on.
        button.startExternalDrag = [this](const juce::StringArray& files, juce::Component& source)
        {
            EXPECT_EQ(&source, &button);
            drags.push_back(files);
        };
    }

    // Looks only at folders directly inside the temporary directory, so a kit written to
    // "chosen/break" is not among them.
    juce::Array<juce::File> kits() const
    {
        return temporary.path().findChildFiles(juce::File::findDirectories, false, "break*");
    }
};
} // namespace

TEST(WindowKit, AClickAsksForAFolderAndEachDragGestureWritesOneKit)
{
    struct Case
    {
        const char* name;
        std::vector<juce::Point<int>> path; // drag positions from the button's centre
        // Expected counts after the gesture; `kits` is also the number of external drags, since
        // each kit is dragged once.
        int clicks, kits;
    };
    // Seven drag events must still give one kit. The last case releases at offset {0, 0}, on the
    // button, where an ordinary button would report a click, so its 0 clicks show that a gesture
    // which became a drag stays one.
    const Case cases[] = {
        {"a click", {}, 1, 0},
        {"a drag out to the right in seven events",
         {{1, 0}, {3, 1}, {8, 2}, {15, 2}, {30, 3}, {60, 4}, {120, 4}},
         0,
         1},
        {"a drag out and back onto the button", {{10, 0}, {40, 0}, {80, 0}, {40, 0}, {0, 0}}, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new window and temporary folder for each case, so the counts start from nothing.
        KitWindow w;
        PeerMouse mouse(w.h);
        mouse.gesture(w.h.boundsInWindow("kit").getCentre(), c.path);
        pumpMessages(30);
        EXPECT_EQ(w.clicks, c.clicks);
        // These two are ASSERTs because the lines below index the first kit and the first drag.
        ASSERT_EQ(w.kits().size(), c.kits);
        ASSERT_EQ((int)w.drags.size(), c.kits);
        if (c.kits == 1)
        {
            // What is dragged is the kit's folder as a single path, not the WAV files in it.
            EXPECT_EQ(w.drags[0], juce::StringArray(w.kits()[0].getFullPathName()));
            EXPECT_EQ(w.kits()[0].findChildFiles(juce::File::findFiles, false, "*.wav").size(),
                      w.h.processor->getPlayer().getNumSlices());
        }
    }
}

TEST(WindowKit, TheWindowSaysHowAnExportWent)
{
    struct Case
    {
        const char* name;
        double breakSeconds;
        std::function<void(KitWindow&)> act;
        // Worked out after `act` from the window itself, because the paths in the text depend on
        // that window's temporary folder.
        std::function<juce::String(KitWindow&)> expected; // the notice's text
    };
    const Case cases[] = {
        {"a kit written through the chooser's folder", 2.0,
         [](KitWindow& w) { w.h.editor->writeKitInto(w.temporary.file("chosen")); },
         [](KitWindow& w)
         { return "KIT: written to " + w.temporary.file("chosen/break").getFullPathName(); }},
        {"a chosen folder inside a file", 2.0,
         [](KitWindow& w)
         {
             // "file" becomes an ordinary file, so no folder "kits" can be made beneath it. The
             // notice names the file that is in the way, not the folder that was asked for.
             w.temporary.file("file").replaceWithText("x");
             EXPECT_FALSE(w.h.editor->writeKitInto(w.temporary.file("file/kits")).exists());
         },
         [](KitWindow& w)
         { return "KIT: \"" + w.temporary.file("file").getFullPathName() + "\" is not a folder."; }},
        {"a KIT drag with no sample loaded", 0.0,
         [](KitWindow& w)
         {
             PeerMouse mouse(w.h);
             mouse.gesture(w.h.boundsInWindow("kit").getCentre(), {{10, 0}, {40, 0}, {80, 0}});
             EXPECT_TRUE(w.drags.empty());
         },
         [](KitWindow&) { return juce::String("KIT: No sample is loaded."); }},
        {"another export's failure", 2.0,
         [](KitWindow& w) { w.h.processor->getSession().reportExportFailure("LOOP: the disk is full"); },
         [](KitWindow&) { return juce::String("LOOP: the disk is full"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitWindow w(c.breakSeconds);
        // Hidden to begin with, so the notice seen below can only come from `act`.
        ASSERT_FALSE(w.notice.isVisible());
        c.act(w);
        // No messages are pumped between `act` and these checks, so the notice has to be up, at
        // full opacity, by the time the action returns.
        EXPECT_TRUE(w.notice.isShowing());
        EXPECT_EQ(w.notice.getMessage(), c.expected(w));
        EXPECT_EQ(w.notice.getOpacity(), 1.0f);
        // Over the waveform, and clicks there still reach the waveform.
        const auto waveform = w.h.boundsInWindow("waveform");
        const auto area = w.h.boundsInWindow("exportNotice");
        EXPECT_TRUE(waveform.contains(area));
        // getComponentAt() honours hit testing, so it finds the waveform only if the notice lying
        // over it lets the mouse through.
        EXPECT_EQ(w.h.editor->getComponentAt(area.getCentre()), &w.h.find<juce::Component>("waveform"));
    }
}

TEST(WindowKit, TheNoticeGoesWithTheSettingsView)
{
    KitWindow w;
    w.h.processor->getSession().reportExportFailure("KIT: something");
    ASSERT_TRUE(w.notice.isShowing());
    w.h.click("settings");
    // isVisible() rather than isShowing(): the notice itself must be hidden, not just covered or
    // inside a hidden parent.
    EXPECT_FALSE(w.notice.isVisible());
}

TEST(ExportNotice, HoldsItsMessageThenFadesAndGoes)
{
    // This parent is never put on the desktop, so isShowing() would be false throughout; the test
    // asks isVisible() instead.
    juce::Component parent;
    parent.setSize(400, 100);
    ExportNotice notice(300, 600);
    parent.addChildComponent(notice);
    notice.setBounds(0, 0, 400, 20);

    notice.show("KIT: written");
    EXPECT_TRUE(notice.isVisible());
    pumpMessages(100);
    EXPECT_EQ(notice.getOpacity(), 1.0f) << "still within its hold";

    // Stops at the first opacity below 1, so the two checks after it catch the notice part way and
    // tell a gradual fade from a sudden disappearance. If the wait runs out, the second check
    // fails.
    pumpMessagesUntil([&] { return notice.getOpacity() < 1.0f; }, 2000);
    EXPECT_GT(notice.getOpacity(), 0.0f);
    EXPECT_LT(notice.getOpacity(), 1.0f);

    pumpMessagesUntil([&] { return !notice.isVisible(); }, 3000);
    EXPECT_FALSE(notice.isVisible());

    // A notice that has faded out must come back at full opacity, not at the value its fade ended
    // on.
    notice.show("KIT: again");
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.getOpacity(), 1.0f);
}

// Ctrl takes a slice out of the window; every other gesture on the waveform does what it did.
TEST(WindowKit, OnlyACtrlDragTakesASliceOut)
{
    const auto ctrl =
        juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        float from; // fractions of the waveform's width; 4 even slices: markers at 0.25, 0.5, 0.75
        std::vector<float> path;
        // The slices reported, in order. {2} also means reported once, although the first case
        // drags through four positions.
        std::vector<int> draggedOut;
        bool markerMoved;
    };
    // Slices count from 0, so 0.6, between the markers at 0.5 and 0.75, is slice 2. 0.5 is the
    // marker that starts slice 2: the same press there takes the slice out with Ctrl and moves the
    // marker without it.
    const Case cases[] = {
        {"Ctrl-drag inside slice 2", ctrl, 0.6f, {0.61f, 0.63f, 0.7f, 0.9f}, {2}, false},
        {"Ctrl-drag starting on a marker takes the slice it starts", ctrl, 0.5f, {0.52f, 0.6f}, {2}, false},
        {"Ctrl-click", ctrl, 0.6f, {}, {}, false},
        {"a plain drag of a marker", left, 0.5f, {0.52f, 0.55f}, {}, true},
        {"a plain drag inside a slice", left, 0.6f, {0.62f, 0.7f}, {}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitWindow w;
        auto& waveform = w.h.find<WaveformDisplay>("waveform");
        w.h.processor->params().setNotifyingHost(Param::numSlices, 4.0f);
        w.h.click("evenSlice");
        const auto before = w.h.processor->getPlayer().getSlicePositions();
        // Four slices have five positions: the three markers between them and both ends.
        ASSERT_EQ(before.size(), 5u);
        std::vector<int> draggedOut;
        waveform.onSliceDraggedOut = [&](int slice) { draggedOut.push_back(slice); };

        const float width = (float)waveform.getWidth();
        MouseScript mouse(waveform);
        mouse.press(c.from * width, c.mods);
        for (const float x : c.path)
            mouse.dragTo(x * width, c.mods);
        // With an empty path the release falls where the press was, which makes it a click; back()
        // may not be called on an empty vector.
        mouse.release((c.path.empty() ? c.from : c.path.back()) * width);

        EXPECT_EQ(draggedOut, c.draggedOut);
        EXPECT_EQ(w.h.processor->getPlayer().getSlicePositions() != before, c.markerMoved);
    }
}
