#pragma once

#include <juce_core/juce_core.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO on disk, the kind of file that blocks a reader in open() until a writer appears. A test
// that expects code to refuse it calls releaseReadersUntil() when the code failed to: each writer
// that opens and closes again lets a blocked reader through to end of file, so the test ends.
class NamedPipe
{
public:
    explicit NamedPipe(const juce::File& location) : file(location)
    {
        created = ::mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0;
    }

    bool wasCreated() const noexcept { return created; }
    const juce::File& path() const noexcept { return file; }

    // Keeps opening and closing the write end until `finished` holds; false if it never did.
    bool releaseReadersUntil(const std::function<bool()>& finished, int timeoutMs) const
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
        while (!finished())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            juce::Thread::sleep(5);
        }
        return true;
    }

private:
    juce::File file;
    bool created = false;
};
