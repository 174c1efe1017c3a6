#pragma once

#include "loading/AudioFileTypes.h"
#include "processor/CurrentFileLoader.h"
#include "support/TempDirectory.h"

#include <set>
#include <string>
#include <vector>

// A folder of (empty) files named as the test says; the navigation code never reads their content.
class SampleFolder
{
public:
    explicit SampleFolder(std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            add(name);
    }

    juce::File add(const juce::String& name) const
    {
        const auto file = dir.file(name);
        (void)file.create();
        return file;
    }
    juce::File addDirectory(const juce::String& name) const
    {
        const auto folder = dir.file(name);
        (void)folder.createDirectory();
        return folder;
    }

    juce::File operator[](const juce::String& name) const { return dir.file(name); }
    const juce::File& path() const noexcept { return dir.path(); }

private:
    TempDirectory dir;
};

// Stands in for the editor's load path. A load that starts becomes the current file at once, as if
// it had finished; names in `refused` fail to start, as files the editor will not load do.
class RecordingLoader : public CurrentFileLoader
{
public:
    juce::String currentPath;
    std::set<juce::String> refused;
    std::vector<juce::File> attempts;

    juce::String getCurrentFilePath() const override { return currentPath; }

    bool attemptFilePreload(const juce::File& file) override
    {
        attempts.push_back(file);
        if (!AudioFileTypes::isAudioFile(file) || refused.count(file.getFileName()) > 0)
            return false;
        currentPath = file.getFullPathName();
        return true;
    }

    void setCurrent(const juce::File& file) { currentPath = file.getFullPathName(); }
    juce::String currentName() const { return juce::File(currentPath).getFileName(); }

    std::vector<std::string> attemptedNames() const;
};

// File names as std::string, so a failing comparison prints them.
inline std::vector<std::string> namesOf(const std::vector<juce::File>& files)
{
    std::vector<std::string> names;
    for (const auto& file : files)
        names.push_back(file.getFileName().toStdString());
    return names;
}

inline std::vector<std::string> RecordingLoader::attemptedNames() const
{
    return namesOf(attempts);
}
