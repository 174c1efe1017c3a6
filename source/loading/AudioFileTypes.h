#pragma once

#include <juce_core/juce_core.h>

// Which files the window offers to the preload worker: drops, folder navigation and tunnels all
// ask here. Only plain files count: opening a FIFO named like a break would block the worker.
struct AudioFileTypes
{
    // Lower-case, with the dot, in the order they are compared.
    static const juce::StringArray& extensions();

    static bool hasAudioExtension(const juce::File& file);

    // A plain file (not a directory, FIFO or device) with one of the extensions.
    static bool isAudioFile(const juce::File& file);
};
