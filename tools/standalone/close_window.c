/* Asks a top-level X11 window, found by its title, to close the way a window manager's close
 * button does (WM_DELETE_WINDOW), so the app runs its own shutdown path.
 * Usage: close_window --prepare   creates the window-manager atoms; run it before the app starts,
 *                                 as apps only use these atoms when they already exist
 *        close_window <title>     exits 1 when no such window exists */
#include "find_window.h"

#include <stdio.h>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: close_window --prepare | <title>\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
    {
        fprintf(stderr, "close_window: no X display\n");
        return 2;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (strcmp(argv[1], "--prepare") == 0)
    {
        XCloseDisplay(display);
        return 0;
    }

    const Window window = findByTitle(display, DefaultRootWindow(display), argv[1]);
    if (window == 0)
    {
        fprintf(stderr, "close_window: no window titled \"%s\"\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }

    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}
