#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

// A fresh, empty folder under the system temp directory, deleted with everything in it on destruction.
// The folder is created atomically: CTest runs test processes side by side, and a name picked by
// checking what exists could be picked by two of them at once.
class TempDirectory
{
public:
    TempDirectory() : dir(createUniqueDirectory()) {}

    ~TempDirectory() { dir.deleteRecursively(); }

    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const juce::File& path() const noexcept { return dir; }
    juce::File file(const juce::String& relativePath) const { return dir.getChildFile(relativePath); }

private:
    static juce::File createUniqueDirectory()
    {
        auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("vorlo_test_XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder from " + pattern);
        return juce::File(pattern);
    }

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
        set(value);
    }

    void set(const juce::String& value) { ::setenv(name.c_str(), value.toRawUTF8(), 1); }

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

// A temporary folder that the slice store, preset stores and the window's session file use while it
// lives.
class TempStoreDirectories
{
public:
    TempStoreDirectories()
        : slices("VORLO_SLICE_DIR", temp.file("slices").getFullPathName()),
          presets("VORLO_PRESET_DIR", temp.file("presets").getFullPathName()),
          ccPresets("VORLO_CC_PRESET_DIR", temp.file("cc_presets").getFullPathName()),
          session("VORLO_SESSION_DIR", temp.file("session").getFullPathName())
    {
    }

    const TempDirectory& root() const noexcept { return temp; }
    juce::File sliceDir() const { return temp.file("slices"); }
    juce::File presetDir() const { return temp.file("presets"); }
    juce::File ccPresetDir() const { return temp.file("cc_presets"); }
    juce::File sessionDir() const { return temp.file("session"); }

private:
    TempDirectory temp;
    ScopedEnvironmentVariable slices, presets, ccPresets, session;
};
