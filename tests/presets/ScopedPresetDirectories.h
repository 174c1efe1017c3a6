#pragma once

#include "support/TempDirectory.h"

// Points one "VORLO_*_DIR" variable at a fresh temporary folder for the life of a test and puts the
// previous value back afterwards.
class ScopedEnvironmentDirectory
{
public:
    explicit ScopedEnvironmentDirectory(const char* variableName)
        : variable(variableName, directory.path().getFullPathName())
    {
    }

    // Makes the variable name any path, e.g. one that cannot be created.
    void point(const juce::String& path) { variable.set(path); }

    const juce::File& root() const noexcept { return directory.path(); }

private:
    TempDirectory directory;
    ScopedEnvironmentVariable variable;
};
