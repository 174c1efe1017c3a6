#pragma once

#include <juce_core/juce_core.h>

#include <sys/mount.h>

// A small RAM file system mounted on a folder for the object's lifetime: a disk that fills up at a
// known size, or one that cannot be written at all. Mounting needs the right to mount (root in a
// container); without it `mounted()` is false and the test skips.
class ScopedTmpfs
{
public:
    enum class Access
    {
        readWrite,
        readOnly
    };

    ScopedTmpfs(const juce::File& folder, int kilobytes, Access access = Access::readWrite) : where(folder)
    {
        where.createDirectory();
        const auto options = "size=" + juce::String(kilobytes) + "k";
        const unsigned long flags = access == Access::readOnly ? MS_RDONLY : 0;
        isMounted =
            ::mount("tmpfs", where.getFullPathName().toRawUTF8(), "tmpfs", flags, options.toRawUTF8()) == 0;
    }

    ~ScopedTmpfs()
    {
        if (isMounted)
            ::umount2(where.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool mounted() const noexcept { return isMounted; }

private:
    juce::File where;
    bool isMounted = false;
};
