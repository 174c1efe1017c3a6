#pragma once

#include <juce_core/juce_core.h>

// Where a store keeps its files: the directory named by an environment variable when that is set
// and not empty, else a folder under ~/.config/VORLO (that folder itself for an empty name).
// Reading never creates it (every new instance reads the stores, build tools among them); a write
// makes it first.
struct PresetDirectory
{
    static juce::File resolve(const char* environmentVariable, const char* defaultFolderName);
    // Creates the directory when missing; false when it cannot be made.
    static bool ensure(const juce::File& directory);
};
