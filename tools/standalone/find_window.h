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

#endif
