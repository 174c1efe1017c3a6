#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Opens the plug-in's editor in a window of this host and uses it as a user would, through the X
// server's real pointer and keys: clicks LOAD and sends its file chooser away, drops a break on the
// window from another window, and closes it. Keeps screenshots on the way.
struct EditorCheckOptions
{
    juce::File xctl;       // vorlo_xctl: finds windows, clicks, drags and presses keys
    juce::File windowShot; // tools/x11/window-shot: waits for the window and keeps a screenshot
    juce::File shotFolder; // where the screenshots go
    juce::File breakFile;  // dropped on the window; the drop is left out when it does not exist
    std::function<juce::String()> loadedFile; // the sample the plug-in's state names
    // Above 1: the host gives the plug-in's view that scale (as on a scaled display) and the check
    // only opens the editor, keeps its picture and closes it.
    int scale = 1;
};

// 0 when every step worked; prints what it does and what failed.
int runEditorCheck(juce::AudioPluginInstance& plugin, const EditorCheckOptions& options);
