#pragma once

#include <juce_core/juce_core.h>

// The editor's side of "which file is loaded, load another": all that folder navigation and
// tunnelling need from it. The editor implements it with its currentFilePath and its
// attemptFilePreload.
class CurrentFileLoader
{
public:
    virtual ~CurrentFileLoader() = default;

    // Full path of the loaded file; empty before the first load.
    virtual juce::String getCurrentFilePath() const = 0;

    // Starts loading the file; false when it cannot start (not an audio file, editor closing).
    virtual bool attemptFilePreload(const juce::File& file) = 0;
};
