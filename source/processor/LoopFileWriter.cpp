#include "processor/LoopFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
juce::String systemError(int code)
{
    return juce::String(std::strerror(code));
}

juce::String cannotWrite(const juce::File& folder, int code)
{
    return "Could not write into \"" + folder.getFullPathName() + "\": " + systemError(code) + ".";
}

// Writes all of `bytes` to a file that must not exist yet; 0 or the error number. A file left
// short is removed.
int writeWhole(const juce::File& file, const juce::MemoryBlock& bytes)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;

    const auto* data = static_cast<const char*>(bytes.getData());
    size_t left = bytes.getSize();
    int error = 0;
    while (error == 0 && left > 0)
    {
        const auto n = ::write(fd, data, left);
        if (n > 0)
        {
            data += n;
            left -= static_cast<size_t>(n);
        }
        else if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = ENOSPC;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        file.deleteFile();
    return error;
}
} // namespace

juce::MemoryBlock LoopFileWriter::encodeWav(const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::MemoryOutputStream(block, false), sampleRate,
                                static_cast<unsigned int>(audio.getNumChannels()), 24, {}, 0));
        if (writer == nullptr || !writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
            return {};
    } // the header is completed as the writer goes
    return block;
}

juce::MidiFile LoopFileWriter::buildMidi(const LoopRenderer::Result& render)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarterNote);
    if (render.notes.empty() || !(render.sampleRate > 0.0) || !(render.bpm > 0.0))
        return file;

    const double ticksPerSample = render.bpm / 60.0 / render.sampleRate * ticksPerQuarterNote;
    const auto toTicks = [ticksPerSample](int64_t sample)
    { return static_cast<double>(juce::roundToInt(static_cast<double>(sample) * ticksPerSample)); };

    juce::MidiMessageSequence track;
    const auto end = static_cast<int64_t>(render.audio.getNumSamples());
    for (size_t i = 0; i < render.notes.size(); ++i)
    {
        const auto& note = render.notes[i];
        const auto next = i + 1 < render.notes.size() ? render.notes[i + 1].start : end;
        const int key = juce::jlimit(0, 127, note.slice);
        track.addEvent(
            juce::MidiMessage::noteOn(1, key, (juce::uint8)velocity).withTimeStamp(toTicks(note.start)));
        track.addEvent(juce::MidiMessage::noteOff(1, key, (juce::uint8)0).withTimeStamp(toTicks(next)));
    }
    track.updateMatchedPairs();
    const auto microsecondsPerQuarter =
        (int)juce::jlimit(1.0, (double)0xffffff, std::trunc(60.0e6 / render.bpm));
    track.addEvent(juce::MidiMessage::tempoMetaEvent(microsecondsPerQuarter));
    track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4));
    track.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(toTicks(end)));
    file.addTrack(track);
    return file;
}

juce::MemoryBlock LoopFileWriter::encodeMidi(const LoopRenderer::Result& render)
{
    const auto midi = buildMidi(render);
    if (midi.getNumTracks() == 0)
        return {};
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream(block, false);
    if (!midi.writeTo(stream, 1))
        return {};
    stream.flush();
    return block;
}

LoopFileWriter::Written LoopFileWriter::writeNewFile(const juce::MemoryBlock& bytes, const juce::File& folder,
                                                     const juce::String& stem, const juce::String& extension)
{
    if (bytes.isEmpty())
        return {{}, "Nothing to write."};
    if (!folder.isDirectory())
    {
        const auto made = folder.createDirectory();
        if (made.failed())
            return {{},
                    "Could not make the folder \"" + folder.getFullPathName() +
                        "\": " + made.getErrorMessage() + "."};
    }

    const auto temporary = folder.getNonexistentChildFile("." + stem, ".partial", false);
    if (const int error = writeWhole(temporary, bytes); error != 0)
        return {{}, cannotWrite(folder, error)};

    // A hard link takes the final name only if nothing has it, so a file another process made a
    // moment ago is never replaced; the temporary name then goes.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto target = folder.getNonexistentChildFile(stem, extension, true);
        if (::link(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        {
            temporary.deleteFile();
            return {target, {}};
        }
        // A file system without hard links: a plain rename, to the name just found free.
        if ((errno == EPERM || errno == EOPNOTSUPP) &&
            ::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return {target, {}};
        if (errno != EEXIST)
        {
            const int error = errno;
            temporary.deleteFile();
            return {{}, cannotWrite(folder, error)};
        }
    }
    temporary.deleteFile();
    return {{}, "Could not find a free name in \"" + folder.getFullPathName() + "\"."};
}
