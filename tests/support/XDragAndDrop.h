#pragma once

// The real pointer and another program's window, for checks of drags out of the window under an X
// server with the XTEST extension. Include it last: Xlib's macros (None, Bool, Status) must not
// reach other headers.
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/file.h>
#include <unistd.h>

// A second connection to the X server: moves and presses the real pointer and watches what the
// window does with it. A display has one pointer: tests that move it take turns (CTest runs test
// processes side by side on the same server), holding a lock named after the display meanwhile.
class RealPointer
{
public:
    RealPointer() : display(XOpenDisplay(nullptr))
    {
        const char* name = std::getenv("DISPLAY");
        std::string lock = "/tmp/vorlo-real-pointer-" + std::string(name != nullptr ? name : "") + ".lock";
        lockFile = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lockFile >= 0)
            ::flock(lockFile, LOCK_EX);
    }
    ~RealPointer()
    {
        if (display != nullptr)
        {
            for (KeySym modifier : {KeySym{XK_Control_L}, KeySym{XK_Shift_L}})
                XTestFakeKeyEvent(display, XKeysymToKeycode(display, modifier), False, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XCloseDisplay(display);
        }
        if (lockFile >= 0)
            ::close(lockFile); // lets the next test have the pointer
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
    // Holds or lets go of a modifier key (XK_Control_L, XK_Shift_L, ...).
    void key(unsigned long keySymbol, bool down)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keySymbol), down ? True : False, CurrentTime);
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
    int lockFile = -1;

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

    // Back on top of windows other test processes opened since.
    void raise()
    {
        XRaiseWindow(display, window);
        XSync(display, False);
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
