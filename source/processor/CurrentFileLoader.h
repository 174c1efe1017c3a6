#pragma once

#include <juce_core/juce_core.h>

// "Which file is loaded, load another": all that folder navigation and tunnelling need. The
// instrument's session implements it.
class CurrentFileLoader
{
public:
    virtual ~CurrentFileLoader() = default;

    // Full path of the loaded file; empty before the first load.
    virtual juce::String getCurrentFilePath() const = 0;

    // Starts loading the file; false when it cannot start (not an audio file, shutting down).
    virtual bool attemptFilePreload(const juce::File& file) = 0;
};
