/*
 * Matching ignores case and comes first, so the check for a regular file is made only on names
 * that already carry a listed extension.
 */
#include "loading/AudioFileTypes.h"

#include "loading/RegularFile.h"

const juce::StringArray& AudioFileTypes::extensions()
{
    static const juce::StringArray list{".wav", ".mp3", ".aiff", ".aif", ".flac", ".ogg", ".xrni"};
    return list;
}

bool AudioFileTypes::hasAudioExtension(const juce::File& file)
{
    return extensions().contains(file.getFileExtension().toLowerCase());
}

bool AudioFileTypes::isAudioFile(const juce::File& file)
{
    return hasAudioExtension(file) && isRegularFile(file);
}
