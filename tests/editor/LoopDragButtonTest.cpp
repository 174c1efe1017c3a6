/*
 * Drives a LoopDragButton with synthetic mouse gestures and records what it asks of its callbacks.
 * WindowWithButton feeds events to a real window peer, and FakeRenders stands in for the renderer
 * and for the external drag. A gesture should start a render, ask for its file until it is there
 * and then hand it to one drag, whereas a click changes the bar count. FakeRenders must be
 * attached before the first gesture.
 */
#include "editor/LoopDragButton.h"

#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Being a drag container as well as a component, it is what a search up the button's parents for a
// container finds.
struct DragContainerWindow : juce::Component, juce::DragAndDropContainer
{
};

// A desktop window holding the button at (10, 10), 50 x 35; events go in through the peer, so
// JUCE's own mouse handling decides what the button receives.
class WindowWithButton
{
public:
    WindowWithButton()
    {
        window.setBounds(100, 100, 220, 120);
        window.addAndMakeVisible(button);
        button.setBounds(10, 10, 50, 35);
        // Creates the native peer that send() needs; without it getPeer() returns null.
        window.addToDesktop(0);
        window.setVisible(true);
    }
    ~WindowWithButton() { window.removeFromDesktop(); }

    // Press on the button, drag out of it to the right in `moves` events, release outside.
    void gesture(int moves, juce::ModifierKeys modifiers = {})
    {
        // The keys held, as the keyboard would report them; the events carry the buttons.
        juce::ModifierKeys::currentModifiers = modifiers;
        // Brings the pointer over the button before the press.
        send({20, 20}, {});
        send({20, 20}, modifiers.withFlags(juce::ModifierKeys::leftButtonModifier));
        // The button ends at x 60, so the fourth move, at 20 + 48 = 68, is the first one outside.
        // With no moves the release falls at (20, 22), still on the button, which makes the
        // gesture a click.
        for (int i = 1; i <= moves; ++i)
            send({20 + i * 12, 22}, modifiers.withFlags(juce::ModifierKeys::leftButtonModifier));
        send({20 + moves * 12, 22}, modifiers);
        // The modifiers are static and shared by the whole process, so held keys would leak into
        // the next gesture or test.
        juce::ModifierKeys::currentModifiers = {};
    }

    DragContainerWindow window;
    LoopDragButton button;

private:
    void send(juce::Point<int> at, juce::ModifierKeys mods)
    {
        auto* peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        // Gives each event a later time stamp than the last, however fast the test runs.
        time += 40;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, time);
    }

    juce::int64 time = juce::Time::currentTimeMillis();
};

// A render that is there once the button asked `askedBeforeReady` times.
struct FakeRenders
{
    TempDirectory folder;
    int started = 0;
    int asked = 0;
    int askedBeforeReady = 0;
    bool renders = true;
    std::vector<bool> askedForMidi;
    std::vector<juce::StringArray> drags;

    // The lambdas hold a pointer to this object, so it must stay in place while the button may
    // call them.
    void attach(LoopDragButton& button)
    {
        // Tickets count up from 1, and 0 means that no render started. The wait counter restarts
        // with each request.
        button.startRender = [this]
        {
            asked = 0;
            return renders ? ++started : 0;
        };
        button.renderedFile = [this](int ticket, bool midi)
        {
            askedForMidi.push_back(midi);
            // With askedBeforeReady at 3, requests one to three get an empty File and the fourth
            // gets the real one; with 0 the first request succeeds.
            if (++asked <= askedBeforeReady)
                return juce::File();
            // The ticket in the name tells the files of two gestures apart.
            const auto file = folder.file("loop " + juce::String(ticket) + (midi ? ".mid" : ".wav"));
            file.replaceWithText("x");
            return file;
        };
        // Only notes the file list, so no drag of the operating system begins.
        button.startExternalDrag = [this](const juce::StringArray& files, juce::Component&)
        { drags.push_back(files); };
    }
};
} // namespace

TEST(LoopDragButton, DragsTheRenderOnceItIsThereAndOnlyOncePerGesture)
{
    struct Case
    {
        const char* name;
        int askedBeforeReady;
        int moves;
        bool shift;
        size_t expectedDrags;
        const char* expectedFile;
    };
    const Case cases[] = {
        {"ready at the first drag event", 0, 8, false, 1, "loop 1.wav"},
        {"ready after a few drag events: the drag waits for it", 3, 8, false, 1, "loop 1.wav"},
        {"not ready before the release: no drag", 20, 8, false, 0, nullptr},
        {"SHIFT held: the MIDI file", 0, 8, true, 1, "loop 1.mid"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WindowWithButton w;
        FakeRenders renders;
        renders.askedBeforeReady = c.askedBeforeReady;
        renders.attach(w.button);

        w.gesture(c.moves, c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_EQ(renders.started, 1);
        // Stops the test here on a mismatch, since drags[0] is read next.
        ASSERT_EQ(renders.drags.size(), c.expectedDrags);
        if (c.expectedFile != nullptr)
        {
            EXPECT_EQ(renders.drags[0],
                      juce::StringArray(renders.folder.file(c.expectedFile).getFullPathName()));
        }
        // Covers the requests made while the file was still missing, too.
        for (const bool midi : renders.askedForMidi)
            EXPECT_EQ(midi, c.shift);
        EXPECT_EQ(w.button.getBars(), 4) << "a drag does not step the bars";
    }
}

TEST(LoopDragButton, EachGestureStartsItsOwnRender)
{
    WindowWithButton w;
    FakeRenders renders;
    renders.attach(w.button);
    w.gesture(6);
    w.gesture(6);
    EXPECT_EQ(renders.started, 2);
    ASSERT_EQ(renders.drags.size(), 2u);
    EXPECT_EQ(renders.drags[1], juce::StringArray(renders.folder.file("loop 2.wav").getFullPathName()));
}

TEST(LoopDragButton, ARenderThatDidNotStartDragsNothing)
{
    WindowWithButton w;
    FakeRenders renders;
    // startRender now returns 0, after which the button must not even ask for a file.
    renders.renders = false;
    renders.attach(w.button);
    w.gesture(8);
    EXPECT_TRUE(renders.drags.empty());
    EXPECT_TRUE(renders.askedForMidi.empty());
}

TEST(LoopDragButton, AClickStepsThroughOneTwoFourAndEightBars)
{
    WindowWithButton w;
    FakeRenders renders;
    renders.attach(w.button);
    std::vector<int> told;
    w.button.onBarsChanged = [&told](int bars) { told.push_back(bars); };
    for (int i = 0; i < 4; ++i)
        w.gesture(0);
    // A new button stands at 4 bars, so the first click gives 8 and the second wraps round to 1.
    EXPECT_EQ(told, (std::vector<int>{8, 1, 2, 4}));
    EXPECT_TRUE(renders.drags.empty());
}
