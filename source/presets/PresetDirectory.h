#pragma once

#include <juce_core/juce_core.h>

// Where a store keeps its files: the directory named by an environment variable when that is set
// and not empty, else a folder under ~/.config/VORLO (that folder itself for an empty name). Created
// when missing; failures are ignored so that the following read or write fails quietly instead.
struct PresetDirectory
{
    static juce::File resolve(const char* environmentVariable, const char* defaultFolderName);
};
