/*
 * Creates files through system calls that refuse a taken name themselves. write() stores bytes
 * held in memory, such as those wav24() encodes, while moveIntoPlace() renames something already
 * finished on disk. Both return 0 or an errno value, which describe() puts into words.
 */
#include "processor/NewFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// Moves `from` to `to` unless something already has that name (a plain rename would replace an
// empty folder or any file): 0 or the error number.
int renameWithoutReplacing(const juce::File& from, const juce::File& to)
{
    // Both pointers refer to text owned by the File objects, which must live until the last
    // rename.
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();
    if (::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return 0;
    // Saved at once, since later calls may overwrite errno.
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) // a file system without the flag
        return error;
    if (to.exists())
        return EEXIST;
    return ::rename(source, target) == 0 ? 0 : errno;
}
} // namespace

namespace NewFiles
{
int write(const juce::File& file, const void* data, size_t size)
{
    // O_EXCL makes the name check and the creation one step, so of two writers after the same name
    // one gets EEXIST.
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;

    const auto* bytes = static_cast<const char*>(data);
    int error = 0;
    // The system may take less than it was offered: if 600 of 1000 bytes go, the next round offers
    // the other 400. With a size of 0 the new file stays empty and counts as written.
    while (size > 0)
    {
        const auto n = ::write(fd, bytes, size);
        if (n > 0)
        {
            bytes += n;
            size -= (size_t)n;
        }
        else if (n < 0 && errno == EINTR)
            continue;
        else
        {
            // A return of 0 sets no errno, so the disk is reported as full.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
    }
    // Closing can report a write error that was held back; an earlier error takes precedence.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        file.deleteFile(); // a cut-off file would still be dragged
    return error;
}

int moveIntoPlace(const juce::File& temporary, const std::function<juce::File()>& choose)
{
    constexpr int attempts = 16;
    // Starts as a taken name so that the loop runs its first attempt. ENOTEMPTY is the same case
    // for a folder, and other errors stop the loop.
    int error = EEXIST;
    for (int attempt = 0; attempt < attempts && (error == EEXIST || error == ENOTEMPTY); ++attempt)
        if ((error = renameWithoutReplacing(temporary, choose())) == 0)
            return 0;
    temporary.deleteRecursively();
    return error;
}

juce::MemoryBlock wav24(const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        // The writer owns the stream once it has been created; when creation fails the stream is
        // still ours to delete.
        auto* stream = new juce::MemoryOutputStream(bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream, sampleRate, (unsigned int)audio.getNumChannels(), 24, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
            return {};
    } // the writer completes the header's sizes as it goes
    // Returned after the scope has destroyed the writer and its stream, because the stream trims
    // the block to the bytes written when it goes.
    return bytes;
}

juce::String describe(int error)
{
    return juce::String(std::strerror(error));
}
} // namespace NewFiles
