// The MIDI drag button in the open window, driven by real pointer events from the X server (XTEST):
// one drag gesture writes one file and drags it by the desktop's drag and drop into another
// program's window.
#include "editor/MidiDragButton.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

#if VORLO_HAVE_XTEST
#include <X11/Xatom.h>
#include <X11/Xlib.h> // last: its macros (None, Bool, Status) must not reach other headers
#include <X11/extensions/XTest.h>

#include <functional>

namespace
{
// A second connection to the X server: moves and presses the real pointer and watches what the
// window does with it.
class RealPointer
{
public:
    RealPointer() : display(XOpenDisplay(nullptr)) {}
    ~RealPointer()
    {
        if (display != nullptr)
        {
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XCloseDisplay(display);
        }
    }
    RealPointer(const RealPointer&) = delete;
    RealPointer& operator=(const RealPointer&) = delete;

    bool usable() const
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return display != nullptr && XTestQueryExtension(display, &event, &error, &major, &minor);
    }

    void moveTo(juce::Point<int> screen)
    {
        XTestFakeMotionEvent(display, -1, screen.x, screen.y, CurrentTime);
        deliver();
    }
    void press()
    {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        deliver();
    }
    void release()
    {
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        deliver();
    }

    // The top-level window under the pointer.
    unsigned long windowUnderPointer()
    {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
        return child;
    }

    bool isViewable(unsigned long window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // Runs after every pointer event, once the window had its turn.
    std::function<void()> onEvents;
    Display* const display;

private:
    void deliver()
    {
        XSync(display, False);
        pumpMessages(40);
        if (onEvents)
            onEvents();
    }
};

// A window of another program that takes file drops by the X drag-and-drop protocol (XDND), as a
// host's arrangement does: it accepts what is dragged over it and, on the drop, asks the drag
// source for the dragged files.
class DropTarget
{
public:
    DropTarget(Display* d, juce::Rectangle<int> screenArea) : display(d)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        window = XCreateWindow(display, DefaultRootWindow(display), screenArea.getX(), screenArea.getY(),
                               (unsigned)screenArea.getWidth(), (unsigned)screenArea.getHeight(), 0,
                               CopyFromParent, InputOutput, nullptr, CWOverrideRedirect, &attributes);
        const long version = 5;
        XChangeProperty(display, window, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XMapRaised(display, window);
        XSync(display, False);
    }

    ~DropTarget()
    {
        XDestroyWindow(display, window);
        XSync(display, False);
    }

    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    // Answers the drag source; call whenever the source may have sent something.
    void handleEvents()
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.window == window)
                handleMessage(event.xclient);
            else if (event.type == SelectionNotify && event.xselection.requestor == window)
                receiveDropData(event.xselection);
        }
    }

    void clear()
    {
        source = 0;
        dropped = false;
        droppedData.clear();
    }

    unsigned long source = 0; // the window the drag came from, as its XdndEnter named it
    bool dropped = false;
    juce::String droppedData; // the text/uri-list the source handed over

private:
    Atom atom(const char* name) { return XInternAtom(display, name, False); }

    void handleMessage(const XClientMessageEvent& message)
    {
        if (message.message_type == atom("XdndEnter"))
            source = (unsigned long)message.data.l[0];
        else if (message.message_type == atom("XdndPosition"))
            send(atom("XdndStatus"), 1 | 2, (long)atom("XdndActionCopy")); // accept, keep sending positions
        else if (message.message_type == atom("XdndDrop"))
        {
            dropped = true;
            XConvertSelection(display, atom("XdndSelection"), atom("text/uri-list"), atom("VORLO_DROP"),
                              window, (Time)message.data.l[2]);
        }
    }

    void receiveDropData(const XSelectionEvent& selection)
    {
        if (selection.property != 0)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, window, selection.property, 0, 65536, True, AnyPropertyType,
                                   &type, &format, &items, &left, &data) == Success &&
                data != nullptr)
            {
                droppedData = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int)items);
                XFree(data);
            }
        }
        send(atom("XdndFinished"), 1, (long)atom("XdndActionCopy"));
    }

    void send(Atom type, long flags, long action)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = (::Window)source;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)window;
        event.xclient.data.l[1] = flags;
        event.xclient.data.l[4] = action;
        XSendEvent(display, (::Window)source, False, NoEventMask, &event);
        XFlush(display);
    }

    Display* const display;
    ::Window window = 0;
};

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
    EXPECT_EQ(notes, h.processor->getPlayer().getPlaybackSnapshot().sequencer.numSteps);
    EXPECT_GT(notes, 0);
}
#else
TEST(WindowMidiDrag, EachGestureWritesOneFileAndDropsItIntoAnotherProgram)
{
    GTEST_SKIP() << "built without the XTest library (Debian package libxtst-dev)";
}
#endif
