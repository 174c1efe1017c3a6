/*
 * Drives a drag button with synthetic mouse events in a real desktop window and checks how it
 * exports files and how it looks. A test puts the button in a window, gives it a file provider and
 * usually a recorder in place of the external drag, then plays a gesture. The gesture runs through
 * the window's peer to the button, which asks the provider for a file and may pass it to the
 * recorder. Fill colours are read from a snapshot of the button between the steps of a gesture.
 */
#include "editor/MidiDragButton.h"

#include "processor/MidiSequenceExporter.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Counts the drag events that reach the button, so a test knows a gesture really sent several.
class CountingDragButton : public MidiDragButton
{
public:
    int dragEvents = 0;
    void mouseDrag(const juce::MouseEvent& e) override
    {
        ++dragEvents;
        MidiDragButton::mouseDrag(e);
    }
};

// Combines a plain component with JUCE's drag container role, so a button placed inside it has
// such a container among its parents.
struct DragContainerWindow : juce::Component, juce::DragAndDropContainer
{
};

// A desktop window under the X server holding the button at (10, 10), 35 x 35. Mouse events go in
// through the window's peer, so JUCE's own mouse handling decides what the button receives.
class WindowWithButton
{
public:
    // The window is only referenced, so it must outlive this object. It has to be on the desktop
    // before any event is sent, because that is what gives it a peer.
    explicit WindowWithButton(juce::Component& windowComponent) : window(windowComponent)
    {
        window.setBounds(100, 100, 200, 120);
        window.addAndMakeVisible(button);
        button.setBounds(10, 10, 35, 35);
        window.addToDesktop(0);
        window.setVisible(true);
    }

    ~WindowWithButton() { window.removeFromDesktop(); }

    // A move and a release send the same data, as do a press and a drag. JUCE tells them apart by
    // comparing the buttons with those of the previous event, so the order of calls decides what
    // the button receives.
    void move(juce::Point<int> at) { send(at, {}); }
    void press(juce::Point<int> at) { send(at, juce::ModifierKeys::leftButtonModifier); }
    void drag(juce::Point<int> at) { send(at, juce::ModifierKeys::leftButtonModifier); }
    void release(juce::Point<int> at) { send(at, {}); }

    // Press on the button, several drag events out of it to the right, release outside.
    void dragOut()
    {
        move({20, 20});
        press({20, 20});
        // The button spans x from 10 up to, but not including, 45. The first four positions are
        // therefore still over it, and 45, 70 and 110 are outside.
        for (const int x : {21, 23, 27, 33, 45, 70, 110})
            drag({x, 22});
        release({110, 22});
    }

    juce::Colour fillColour()
    {
        const auto image = button.createComponentSnapshot(button.getLocalBounds());
        return image.getPixelAt(4, 17); // inside the outline, left of the keys
    }

    CountingDragButton button;

private:
    // Positions are relative to the window, not to the button. The assertion leaves only this
    // function when there is no peer; the calling test carries on.
    void send(juce::Point<int> at, int buttons)
    {
        auto* peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        // Successive events are 40 ms apart on a simulated clock, so the timestamps rise however
        // fast the test runs.
        time += 40;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                               juce::ModifierKeys(buttons), juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, time);
    }

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
};

struct DragRecorder
{
    std::vector<juce::StringArray> drags;
    void attach(MidiDragButton& button)
    {
        // The callback keeps references to the recorder and the button, so both must still exist
        // whenever a gesture is played.
        button.startExternalDrag = [this, &button](const juce::StringArray& files, juce::Component& source)
        {
            EXPECT_EQ(&source, &button);
            drags.push_back(files);
        };
    }
};
} // namespace

TEST(MidiDragButton, EachDragGestureWritesOneFileAndDragsIt)
{
    TempDirectory folder;
    const MidiSequenceExporter::Sequence sequence{{}, 8, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, 120.0, 120.0, 2.0};
    int exports = 0;

    DragContainerWindow container;
    WindowWithButton window(container);
    window.button.fileProvider = [&]
    {
        ++exports;
        return MidiSequenceExporter::writeMidiSequenceFile(sequence, folder.path());
    };
    DragRecorder recorder;
    recorder.attach(window.button);

    window.dragOut();
    // Seven drag events are sent, yet the provider may run once only. The count shows that the
    // single export is not just the result of a single event.
    EXPECT_GT(window.button.dragEvents, 3);
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(folder.path().getNumberOfChildFiles(juce::File::findFiles), 1);
    ASSERT_EQ(recorder.drags.size(), 1u);
    EXPECT_EQ(recorder.drags[0], juce::StringArray(folder.file("vorlo_sequence.mid").getFullPathName()));

    window.dragOut();
    EXPECT_EQ(exports, 2);
    EXPECT_EQ(folder.path().getNumberOfChildFiles(juce::File::findFiles), 2);
    ASSERT_EQ(recorder.drags.size(), 2u);
    // The first file is still in the folder, so the second export takes a numbered name and leaves
    // the earlier one in place.
    EXPECT_EQ(recorder.drags[1], juce::StringArray(folder.file("vorlo_sequence(2).mid").getFullPathName()));
    EXPECT_TRUE(folder.file("vorlo_sequence.mid").existsAsFile());
}

TEST(MidiDragButton, StartsNoDragWithoutAFileOrAContainerOrAMove)
{
    TempDirectory folder;
    const auto written = folder.file("sequence.mid");
    // The file has to exist, so that in the second case the lack of a container is the only thing
    // that can prevent the drag.
    ASSERT_TRUE(written.replaceWithText("MThd"));

    const struct
    {
        const char* name;
        bool inDragContainer;
        juce::File provided;
        bool moves;
        // The provider is still asked once when its file is missing or no container is found; only
        // a click without movement leaves it uncalled.
        int expectedCalls;
    } cases[] = {
        {"provider's file is missing", true, folder.file("missing.mid"), true, 1},
        {"no drag container above the button", false, written, true, 1},
        {"a click without moving", true, written, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DragContainerWindow container;
        juce::Component plainWindow;
        WindowWithButton window(c.inDragContainer ? (juce::Component&)container : plainWindow);
        int calls = 0;
        window.button.fileProvider = [&]
        {
            ++calls;
            return c.provided;
        };
        DragRecorder recorder;
        recorder.attach(window.button);

        if (c.moves)
            window.dragOut();
        else
        {
            window.move({20, 20});
            window.press({20, 20});
            window.release({20, 20});
        }
        EXPECT_EQ(calls, c.expectedCalls);
        EXPECT_TRUE(recorder.drags.empty());
    }
}

TEST(MidiDragButton, ShowsHoverAndPressAndLetsGoOnceTheDragStarts)
{
    DragContainerWindow container;
    WindowWithButton window(container);
    window.button.setColour(juce::TextButton::buttonColourId, juce::Colour(39, 117, 195));
    window.button.setColour(juce::TextButton::textColourOffId, juce::Colours::black);
    window.button.fileProvider = [] { return juce::File(); };

    // Compares with a tolerance of 1 per channel. For the red base value 39, hovering gives 255 -
    // 216 / 1.2 = 75 and pressing gives 39 / 1.3 = 30.
    const auto expectFill = [&window](int r, int g, int b, const char* state)
    {
        const auto fill = window.fillColour();
        EXPECT_NEAR(fill.getRed(), r, 1) << state;
        EXPECT_NEAR(fill.getGreen(), g, 1) << state;
        EXPECT_NEAR(fill.getBlue(), b, 1) << state;
    };

    window.move({150, 80});
    expectFill(39, 117, 195, "away");
    window.move({20, 20});
    expectFill(75, 140, 205, "hovered: 255 - (255 - c) / 1.2");
    window.press({20, 20});
    expectFill(30, 90, 150, "pressed: c / 1.3");
    // x = 40 is inside the button's right edge at 45 and the mouse button is still held. The fill
    // must nevertheless return to the hover colour, although the provider returned an empty file.
    window.drag({40, 22});
    expectFill(75, 140, 205, "dragging out, still over the button");
    window.release({40, 22});
    window.move({150, 80});
    expectFill(39, 117, 195, "away again");
}
