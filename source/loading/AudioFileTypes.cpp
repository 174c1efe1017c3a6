#include "loading/AudioFileTypes.h"

#include <sys/stat.h>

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
    if (!hasAudioExtension(file))
        return false;
    struct stat info
    {
    };
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}
