/*
 * Relies on stat() following links; a path it cannot look up gives false.
 */
#include "loading/RegularFile.h"

#include <sys/stat.h>

bool isRegularFile(const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}
