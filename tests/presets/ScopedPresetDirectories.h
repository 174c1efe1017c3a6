#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

// Points one "VORLO_*_DIR" variable at a fresh temporary folder for the life of a test and puts the
// previous value back afterwards.
class ScopedEnvironmentDirectory
{
public:
    explicit ScopedEnvironmentDirectory(const char* variableName)
        : name(variableName), directory(juce::File::createTempFile("_vorlo_dir"))
    {
        if (const char* old = std::getenv(name))
        {
            hadPrevious = true;
            previous = old;
        }
        directory.createDirectory();
        point(directory.getFullPathName());
    }

    ~ScopedEnvironmentDirectory()
    {
        if (hadPrevious)
            ::setenv(name, previous.c_str(), 1);
        else
            ::unsetenv(name);
        directory.deleteRecursively();
    }

    // Makes the variable name any path, e.g. one that cannot be created.
    void point(const juce::String& path) { ::setenv(name, path.toRawUTF8(), 1); }

    const juce::File& root() const noexcept { return directory; }

    ScopedEnvironmentDirectory(const ScopedEnvironmentDirectory&) = delete;
    ScopedEnvironmentDirectory& operator=(const ScopedEnvironmentDirectory&) = delete;

private:
    const char* name;
    juce::File directory;
    bool hadPrevious = false;
    std::string previous;
};
