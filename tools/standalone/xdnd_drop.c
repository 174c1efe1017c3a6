/* Drops a file on a top-level X11 window found by its title, the way a file manager does: as the
 * source of an XDND drag (enter, position at the window's centre, the file as text/uri-list when the
 * target asks for it, drop), without touching the pointer.
 * Usage: xdnd_drop <title> <absolute file path>
 * Exits 0 once the target has finished the drop, 1 when there is no such window or it does not take
 * drops, 3 when it does not answer within ten seconds. A JUCE target finishes a drop that no
 * component wanted just the same: whether the file arrived is for the caller to see. */
#include "find_window.h"

#include <X11/Xatom.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>

/* The XDND version the window speaks, or 0 when it takes no drops. */
static long dndVersion(Display* display, Window window, Atom xdndAware)
{
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = NULL;
    long version = 0;
    if (XGetWindowProperty(display, window, xdndAware, 0, 1, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        data != NULL && format == 32 && items == 1)
        version = *(long*)data;
    if (data != NULL)
        XFree(data);
    return version;
}

/* file:// URI of the path with everything but unreserved characters and '/' percent-encoded. */
static void fileUri(const char* path, char* uri, size_t size)
{
    size_t n = (size_t)snprintf(uri, size, "file://");
    for (const unsigned char* c = (const unsigned char*)path; *c != 0 && n + 4 < size; ++c)
    {
        if (isalnum(*c) || strchr("/-_.~", *c) != NULL)
            uri[n++] = (char)*c;
        else
            n += (size_t)snprintf(uri + n, size - n, "%%%02X", *c);
    }
    snprintf(uri + n, size - n, "\r\n");
}

static void sendMessage(Display* display, Window target, Atom type, long l1, long l2, long l3, long l4, Window source)
{
    sendClientMessage(display, target, type, (long)source, l1, l2, l3, l4);
}

/* The next event, or 0 when none comes within the time left. */
static int nextEvent(Display* display, XEvent* event, const struct timeval* deadline)
{
    while (!XPending(display))
    {
        struct timeval now, left;
        gettimeofday(&now, NULL);
        if (!timercmp(&now, deadline, <))
            return 0;
        timersub(deadline, &now, &left);
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &left);
    }
    XNextEvent(display, event);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: xdnd_drop <title> <absolute file path>\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
    {
        fprintf(stderr, "xdnd_drop: no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const Atom xdndAware = XInternAtom(display, "XdndAware", False);
    const Atom xdndSelection = XInternAtom(display, "XdndSelection", False);
    const Atom xdndEnter = XInternAtom(display, "XdndEnter", False);
    const Atom xdndPosition = XInternAtom(display, "XdndPosition", False);
    const Atom xdndStatus = XInternAtom(display, "XdndStatus", False);
    const Atom xdndDrop = XInternAtom(display, "XdndDrop", False);
    const Atom xdndFinished = XInternAtom(display, "XdndFinished", False);
    const Atom xdndActionCopy = XInternAtom(display, "XdndActionCopy", False);
    const Atom uriList = XInternAtom(display, "text/uri-list", False);

    const Window target = findByTitle(display, root, argv[1]);
    const long version = target != 0 ? dndVersion(display, target, xdndAware) : 0;
    if (target == 0 || version < 3)
    {
        fprintf(stderr, "xdnd_drop: no window titled \"%s\" that takes drops\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }

    XWindowAttributes attributes;
    XGetWindowAttributes(display, target, &attributes);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, target, root, attributes.width / 2, attributes.height / 2, &x, &y, &child);

    const Window source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, xdndSelection, source, CurrentTime);
    char uri[8192];
    fileUri(argv[2], uri, sizeof uri);

    const long speaks = version < 5 ? version : 5;
    sendMessage(display, target, xdndEnter, speaks << 24, (long)uriList, None, None, source);
    sendMessage(display, target, xdndPosition, 0, (x << 16) | y, CurrentTime, (long)xdndActionCopy, source);

    struct timeval deadline, now, wait = {10, 0};
    gettimeofday(&now, NULL);
    timeradd(&now, &wait, &deadline);
    int dataSent = 0, accepted = 0, dropped = 0;
    XEvent event;
    while (nextEvent(display, &event, &deadline))
    {
        if (event.type == SelectionRequest)
        {
            const XSelectionRequestEvent* request = &event.xselectionrequest;
            XEvent reply;
            memset(&reply, 0, sizeof reply);
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request->requestor;
            reply.xselection.selection = request->selection;
            reply.xselection.target = request->target;
            reply.xselection.time = request->time;
            reply.xselection.property = None;
            if (request->target == uriList)
            {
                XChangeProperty(display, request->requestor, request->property, uriList, 8, PropModeReplace,
                                (const unsigned char*)uri, (int)strlen(uri));
                reply.xselection.property = request->property;
                dataSent = 1;
            }
            XSendEvent(display, request->requestor, False, NoEventMask, &reply);
            XFlush(display);
        }
        else if (event.type == ClientMessage && event.xclient.message_type == xdndStatus)
        {
            accepted = (event.xclient.data.l[1] & 1) != 0;
        }
        else if (event.type == ClientMessage && event.xclient.message_type == xdndFinished)
        {
            XCloseDisplay(display);
            return 0;
        }

        /* Drop once the target said yes and has the file list. */
        if (accepted && dataSent && !dropped)
        {
            sendMessage(display, target, xdndDrop, 0, CurrentTime, 0, 0, source);
            dropped = 1;
        }
    }
    fprintf(stderr, "xdnd_drop: the window did not %s\n", dropped ? "finish the drop" : "take the file");
    XCloseDisplay(display);
    return 3;
}
