/* Finding the stand-alone app's window from another X client, for the checks in this folder. */
#ifndef VORLO_FIND_WINDOW_H
#define VORLO_FIND_WINDOW_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string.h>

/* The first window below root, root included, whose title is exactly title; 0 when none is. */
static Window findByTitle(Display* display, Window root, const char* title)
{
    Window parent, *children = NULL;
    unsigned int count = 0;
    Window found = 0;
    XTextProperty name;

    /* JUCE names its windows in UTF-8, which XFetchName does not return. */
    if (XGetWMName(display, root, &name) && name.value != NULL)
    {
        const int matches = name.nitems == strlen(title) && memcmp(name.value, title, name.nitems) == 0;
        XFree(name.value);
        if (matches)
            return root;
    }
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = findByTitle(display, children[i], title);
    if (children != NULL)
        XFree(children);
    return found;
}

/* Sends target a 32-bit client message: data[0] is first, data[1..4] the rest. */
static void sendClientMessage(Display* display, Window target, Atom type, long first, long l1, long l2, long l3,
                              long l4)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
}

#endif
