#pragma once

// What this host needs of X11 beyond JUCE, kept apart from JUCE's headers.

// Like every X application, carries on after a protocol error, where Xlib's default ends the
// process: JUCE only installs its own handler in a JUCEApplication, and without a window
// manager some of its requests name atoms that do not exist.
void ignoreXErrors();

// Removes the X drag-and-drop marker (XdndAware) from a window, so that drops go to the windows
// inside it: here the plug-in's editor, which this host's own window holds.
void stopTakingFileDrops(unsigned long nativeWindow);
