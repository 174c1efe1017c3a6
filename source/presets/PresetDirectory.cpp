/*
 * Picks a store's folder from an environment variable or the home directory without touching the
 * disk, and separately creates it for callers about to write.
 */
#include "presets/PresetDirectory.h"

#include <cstdlib>

juce::File PresetDirectory::resolve(const char* environmentVariable, const char* defaultFolderName)
{
    juce::File directory;
    const char* fromEnvironment = std::getenv(environmentVariable);
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
    {
        // A relative value is resolved against the current working directory, while an absolute
        // path replaces it entirely.
        directory =
            juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(fromEnvironment));
    }
    else
    {
        directory = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                        .getChildFile(".config")
                        .getChildFile("VORLO");
        if (*defaultFolderName != '\0')
            directory = directory.getChildFile(defaultFolderName);
    }

    return directory;
}

bool PresetDirectory::ensure(const juce::File& directory)
{
    return directory.isDirectory() || directory.createDirectory().wasOk();
}
