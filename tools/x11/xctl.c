/* Drives windows under an X server the way a user would, for the host checks: finds a window by
 * its title, closes it as a window manager's close button does, and moves, clicks and drags the
 * real pointer (XTEST), so events reach the app through the X server like a user's.
 *
 *   xctl prepare                 creates the window-manager atoms; run it before an app starts,
 *                                as apps only use these atoms when they already exist
 *   xctl find TITLE              prints "x y width height" of the shown window titled TITLE, in
 *                                screen coordinates; exits 1 when there is none
 *   xctl close TITLE             asks that window to close (WM_DELETE_WINDOW); exits 1 when none
 *   xctl move X Y                moves the pointer to X Y
 *   xctl click X Y               moves the pointer to X Y and clicks the left button
 *   xctl drag X1 Y1 X2 Y2        presses at X1 Y1, moves to X2 Y2 in steps, releases
 *   xctl key NAME                presses and releases a key (an X keysym name, e.g. Escape)
 */
#define _POSIX_C_SOURCE 199309L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "../standalone/find_window.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void pause_ms(long ms)
{
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

static int is_shown(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

static Window find_or_report(Display* display, const char* title)
{
    Window window = findByTitle(display, DefaultRootWindow(display), title);
    if (window != 0 && !is_shown(display, window))
        window = 0;
    if (window == 0)
        fprintf(stderr, "xctl: no window titled \"%s\" is shown\n", title);
    return window;
}

static void move_to(Display* display, int x, int y)
{
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    pause_ms(30);
}

static void button(Display* display, int down)
{
    XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
    XSync(display, False);
    pause_ms(60);
}

static int usage(void)
{
    fprintf(stderr, "usage: xctl prepare | find TITLE | close TITLE | move X Y | click X Y | drag X1 Y1 X2 Y2 | key NAME\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
    {
        fprintf(stderr, "xctl: no X display\n");
        return 2;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const char* command = argv[1];
    int status = 0;
    int event_base, error_base, major, minor;
    const int needs_pointer = strcmp(command, "move") == 0 || strcmp(command, "click") == 0 ||
                              strcmp(command, "drag") == 0 || strcmp(command, "key") == 0;

    if (needs_pointer && !XTestQueryExtension(display, &event_base, &error_base, &major, &minor))
    {
        fprintf(stderr, "xctl: the X server has no XTEST extension\n");
        status = 2;
    }
    else if (strcmp(command, "prepare") == 0 && argc == 2)
    {
        (void)protocols;
        (void)delete_window;
    }
    else if (strcmp(command, "find") == 0 && argc == 3)
    {
        const Window window = find_or_report(display, argv[2]);
        XWindowAttributes attributes;
        Window child;
        int x = 0, y = 0;
        if (window == 0 || !XGetWindowAttributes(display, window, &attributes))
            status = 1;
        else
        {
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
            printf("%d %d %d %d\n", x, y, attributes.width, attributes.height);
        }
    }
    else if (strcmp(command, "close") == 0 && argc == 3)
    {
        const Window window = find_or_report(display, argv[2]);
        if (window == 0)
            status = 1;
        else
        {
            sendClientMessage(display, window, protocols, (long)delete_window, CurrentTime, 0, 0, 0);
        }
    }
    else if (strcmp(command, "move") == 0 && argc == 4)
        move_to(display, atoi(argv[2]), atoi(argv[3]));
    else if (strcmp(command, "click") == 0 && argc == 4)
    {
        move_to(display, atoi(argv[2]), atoi(argv[3]));
        button(display, 1);
        button(display, 0);
    }
    else if (strcmp(command, "drag") == 0 && argc == 6)
    {
        const int x1 = atoi(argv[2]), y1 = atoi(argv[3]), x2 = atoi(argv[4]), y2 = atoi(argv[5]);
        const int steps = 12;
        move_to(display, x1, y1);
        button(display, 1);
        for (int i = 1; i <= steps; ++i)
            move_to(display, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
        button(display, 0);
    }
    else if (strcmp(command, "key") == 0 && argc == 3)
    {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[2]));
        if (code == 0)
        {
            fprintf(stderr, "xctl: no key named %s\n", argv[2]);
            status = 2;
        }
        else
        {
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
    }
    else
        status = usage();

    XSync(display, False);
    XCloseDisplay(display);
    return status;
}
