/*
 * Sets Xlib's process-wide error handler, and edits a window through a short-lived display
 * connection of its own.
 */
#include "X11Support.h"

#include <X11/Xlib.h>

namespace
{
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void ignoreXErrors()
{
    XSetErrorHandler(ignoreXError);
}

void stopTakingFileDrops(unsigned long nativeWindow)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    // Properties live on the server, so this separate connection can delete one.
    XDeleteProperty(display, static_cast<Window>(nativeWindow), XInternAtom(display, "XdndAware", False));
    XSync(display, False);
    XCloseDisplay(display);
}
