/*
 * Encodes a render's steps as MIDI bytes and puts byte blocks on disk as new files. Failure
 * travels as data: a render without usable notes gives a file with no tracks, then an empty block,
 * which writeNewFile() turns into an error text.
 */
#include "processor/LoopFileWriter.h"

#include "processor/NewFiles.h"

#include <cerrno>

namespace
{
juce::String cannotWrite(const juce::File& folder, int code)
{
    return "Could not write into \"" + folder.getFullPathName() + "\": " + NewFiles::describe(code) + ".";
}
} // namespace

juce::MidiFile LoopFileWriter::buildMidi(const LoopRenderer::Result& render)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarterNote);
    // The negated comparisons also catch a rate or tempo that is not a number.
    if (render.notes.empty() || !(render.sampleRate > 0.0) || !(render.bpm > 0.0))
        return file;

    // At 120 BPM and 48000 Hz this is 0.04, so 24000 samples make 960 ticks, one quarter note.
    const double ticksPerSample = render.bpm / 60.0 / render.sampleRate * ticksPerQuarterNote;
    // Positions are rounded, not lengths, so rounding errors do not add up along the loop.
    const auto toTicks = [ticksPerSample](int64_t sample)
    { return static_cast<double>(juce::roundToInt(static_cast<double>(sample) * ticksPerSample)); };

    juce::MidiMessageSequence track;
    const auto end = static_cast<int64_t>(render.audio.getNumSamples());
    for (size_t i = 0; i < render.notes.size(); ++i)
    {
        const auto& note = render.notes[i];
        const auto next = i + 1 < render.notes.size() ? render.notes[i + 1].start : end;
        // Slices above 127 share the top key.
        const int key = juce::jlimit(0, 127, note.slice);
        track.addEvent(
            juce::MidiMessage::noteOn(1, key, (juce::uint8)velocity).withTimeStamp(toTicks(note.start)));
        // Falls on the same tick as the next note-on but is added before it, so a repeated slice
        // ends before it sounds again.
        track.addEvent(juce::MidiMessage::noteOff(1, key, (juce::uint8)0).withTimeStamp(toTicks(next)));
    }
    track.updateMatchedPairs();
    // The tempo event holds 24 bits. 120 BPM gives 500000; 174 BPM gives 344827, the fraction cut
    // off.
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
    // Trims the block to the bytes written, since the stream reserves more while it grows.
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

    // Made in the target folder itself, so the final move stays on one volume.
    const auto temporary = folder.getNonexistentChildFile("." + stem, ".partial", false);
    if (const int error = NewFiles::write(temporary, bytes.getData(), bytes.getSize()); error != 0)
        return {{}, cannotWrite(folder, error)};

    juce::File placed;
    const int error = NewFiles::moveIntoPlace(temporary,
                                              [&]
                                              {
                                                  // Looks for a free name at each call; `placed` keeps
                                                  // the last one tried, which is the file reported on
                                                  // success.
                                                  placed =
                                                      folder.getNonexistentChildFile(stem, extension, true);
                                                  return placed;
                                              });
    if (error == EEXIST)
        return {{}, "Could not find a free name in \"" + folder.getFullPathName() + "\"."};
    if (error != 0)
        return {{}, cannotWrite(folder, error)};
    return {placed, {}};
}
