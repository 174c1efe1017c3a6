#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

// A fresh, empty folder under the system temp directory, deleted with everything in it on destruction.
class TempDirectory
{
public:
    TempDirectory()
        : dir(juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getNonexistentChildFile("vorlo_test_", "", false))
    {
        dir.createDirectory();
    }

    ~TempDirectory() { dir.deleteRecursively(); }

    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const juce::File& path() const noexcept { return dir; }
    juce::File file(const juce::String& relativePath) const { return dir.getChildFile(relativePath); }

private:
    juce::File dir;
};

// Sets an environment variable for the lifetime of the object and restores the previous value.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(std::string variableName, const juce::String& value)
        : name(std::move(variableName))
    {
        if (const char* old = std::getenv(name.c_str()))
            previous = old;
        ::setenv(name.c_str(), value.toRawUTF8(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous)
            ::setenv(name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

// A temporary folder that the slice store, preset store and CC preset store all use while it lives.
class TempStoreDirectories
{
public:
    TempStoreDirectories()
        : slices("VORLO_SLICE_DIR", temp.file("slices").getFullPathName()),
          presets("VORLO_PRESET_DIR", temp.file("presets").getFullPathName()),
          ccPresets("VORLO_CC_PRESET_DIR", temp.file("cc_presets").getFullPathName())
    {
    }

    const TempDirectory& root() const noexcept { return temp; }
    juce::File sliceDir() const { return temp.file("slices"); }
    juce::File presetDir() const { return temp.file("presets"); }
    juce::File ccPresetDir() const { return temp.file("cc_presets"); }

private:
    TempDirectory temp;
    ScopedEnvironmentVariable slices, presets, ccPresets;
};
