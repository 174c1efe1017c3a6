/*
 * Turns the player's slice order into MIDI bytes and stores them under a name that is still free.
 * generateMidiSequenceFile() first copies what it needs from the player into a Sequence; the
 * static functions after it work from those plain values alone. buildMidiFile() lays the slices
 * end to end as notes, and writeMidiSequenceFile() creates the file from the finished bytes. A
 * file without a track is the sign that there is nothing to write.
 */
#include "processor/MidiSequenceExporter.h"

#include "engine/PlayerView.h"
#include "processor/NewFiles.h"

#include <cerrno>
#include <cmath>

namespace
{
// Zero, negative, infinite and NaN tempos become 120, so the source tempo cannot spoil the note
// lengths and the target tempo can be divided by.
double tempoOrDefault(double bpm)
{
    return std::isfinite(bpm) && bpm > 0.0 ? bpm : 120.0;
}

// An explicit order is passed on unchecked; buildMidiFile() skips its invalid entries. The plain
// order wraps round: 5 steps over 3 slices give 0, 1, 2, 0, 1. With no slices the result is empty,
// which also keeps the modulo from dividing by zero.
std::vector<int> stepSlices(const MidiSequenceExporter::Sequence& sequence, int numSlices)
{
    if (!sequence.sliceOrder.empty())
        return sequence.sliceOrder;
    std::vector<int> plain;
    if (numSlices <= 0)
        return plain;
    for (int step = 0; step < sequence.numSteps; ++step)
        plain.push_back(step % numSlices);
    return plain;
}

// Callers pass the running position from the start of the track, not a single note's length, so
// rounding errors do not add up. At 960 ticks a quarter note, 1.5 quarters become tick 1440.
double toTicks(double quarterNotes)
{
    return (double)juce::roundToInt(quarterNotes * MidiSequenceExporter::ticksPerQuarterNote);
}

enum class WriteOutcome
{
    written,
    nameTaken,
    failed
};

// Creates `file` only if nothing has that name, so a name another exporter took a moment ago is
// never written into.
WriteOutcome writeNewFile(const juce::File& file, const juce::MemoryOutputStream& bytes)
{
    const int error = NewFiles::write(file, bytes.getData(), bytes.getDataSize());
    if (error == 0)
        return WriteOutcome::written;
    // A taken name is kept apart from other errors because another name can cure it, while a full
    // disk or a refused folder would fail again.
    return error == EEXIST ? WriteOutcome::nameTaken : WriteOutcome::failed;
}
} // namespace

MidiSequenceExporter::MidiSequenceExporter(const PlayerView& p)
    : MidiSequenceExporter(p, [] { return juce::File::getSpecialLocation(juce::File::tempDirectory); })
{
}

// Holds the player by reference, so the player must outlive the exporter. The folder function is
// called without a check and must not be empty.
MidiSequenceExporter::MidiSequenceExporter(const PlayerView& p, std::function<juce::File()> f)
    : player(p), folder(std::move(f))
{
}

juce::File MidiSequenceExporter::generateMidiSequenceFile() const
{
    return writeMidiSequenceFile(readSequence(player), folder());
}

MidiSequenceExporter::Sequence MidiSequenceExporter::readSequence(const PlayerView& player)
{
    const auto snapshot = player.getPlaybackSnapshot();
    Sequence sequence;
    sequence.numSteps = snapshot.sequencer.numSteps;
    // The sequencer plays its order only while it is in use and fits the step count; otherwise it
    // plays the plain order, and so does the file.
    if (snapshot.sequencer.usesOrder)
    {
        auto order = player.getSequenceOrder();
        if ((int)order.size() == snapshot.sequencer.numSteps)
            sequence.sliceOrder = std::move(order);
    }
    sequence.slicePositions = player.getSlicePositions();
    sequence.sourceBpm = snapshot.sourceBpm;
    sequence.targetBpm = snapshot.targetBpm;

    // A pitch-preserved render already plays at the project tempo; the slices' lengths at the
    // sample's own tempo are those of the original audio.
    int length = snapshot.buffers.length;
    // The original buffer replaces the stretched length when there is one; without it the length
    // of the playing buffer stands.
    if (snapshot.buffers.stretchedActive)
        if (const auto original = player.getOriginalBuffer(); original != nullptr)
            length = original->getNumSamples();
    // 88200 samples at 44100 Hz give 2 seconds. An unknown sample rate gives 0, which makes every
    // note zero ticks long.
    sequence.sampleSeconds =
        snapshot.buffers.sourceSampleRate > 0.0 ? length / snapshot.buffers.sourceSampleRate : 0.0;
    return sequence;
}

juce::MidiFile MidiSequenceExporter::buildMidiFile(const Sequence& sequence)
{
    const auto& positions = sequence.slicePositions;
    // Five boundaries make four slices; an empty list would give -1 and is raised to 0.
    const int numSlices = juce::jmax(0, (int)positions.size() - 1);
    const double seconds =
        std::isfinite(sequence.sampleSeconds) && sequence.sampleSeconds > 0.0 ? sequence.sampleSeconds : 0.0;
    // 120 BPM gives 2 quarter notes a second.
    const double quartersPerSecond = tempoOrDefault(sequence.sourceBpm) / 60.0;

    juce::MidiMessageSequence track;
    double quarters = 0.0;
    for (const int slice : stepSlices(sequence, numSlices))
    {
        // A skipped step adds no time, so the next valid slice starts where the last one ended.
        if (slice < 0 || slice >= numSlices)
            continue;
        const auto index = (size_t)slice;
        // Boundaries that run backwards give a length of zero, so the position never moves back.
        const double fraction = juce::jmax(0.0, (double)positions[index + 1] - (double)positions[index]);
        // Slices past 127 share the highest note: slice 130 is written as note 127.
        const int note = juce::jlimit(0, 127, slice + baseNote);
        track.addEvent(
            juce::MidiMessage::noteOn(1, note, (juce::uint8)velocity).withTimeStamp(toTicks(quarters)));
        // A slice covering 0.25 of a 2 second sample at 120 BPM adds 0.25 * 2 * 2 = 1 quarter
        // note, or 960 ticks.
        quarters += fraction * seconds * quartersPerSecond;
        // This is the same tick as the next note-on. Events with equal times keep the order they
        // were added in, so a repeated slice is released before it is struck again.
        track.addEvent(juce::MidiMessage::noteOff(1, note, (juce::uint8)0).withTimeStamp(toTicks(quarters)));
    }

    juce::MidiFile file;
    file.setTicksPerQuarterNote(ticksPerQuarterNote);
    if (track.getNumEvents() == 0)
        return file;

    track.updateMatchedPairs();
    // The end-of-track event is placed here, at the last note-off, so the clip ends with its final
    // slice.
    const double lastTick = track.getEndTime();
    // Three bytes hold the tempo: slower than about 3.6 BPM cannot be written.
    const auto microsecondsPerQuarter =
        (int)juce::jlimit(1.0, (double)0xffffff, std::trunc(60.0e6 / tempoOrDefault(sequence.targetBpm)));
    // 120 BPM is stored as 500000 microseconds a quarter note. The notes were measured at the
    // source tempo, so at the target tempo they keep their length in beats, not in seconds.
    track.addEvent(juce::MidiMessage::tempoMetaEvent(microsecondsPerQuarter));
    track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4));
    track.addEvent(juce::MidiMessage::endOfTrack().withTimeStamp(lastTick));
    file.addTrack(track);
    return file;
}

juce::File MidiSequenceExporter::writeMidiSequenceFile(const Sequence& sequence, const juce::File& folder)
{
    const auto chooseName = [&folder]
    { return folder.getNonexistentChildFile("vorlo_sequence", ".mid", true); };
    auto target = chooseName();

    const auto midi = buildMidiFile(sequence);
    // The name chosen above did not exist at that moment, so returning it tells the caller that no
    // file was made.
    if (midi.getNumTracks() == 0)
        return target;
    juce::MemoryOutputStream bytes;
    if (!midi.writeTo(bytes, 1))
        return target;

    folder.createDirectory();
    // Another process may take the chosen name between choosing and creating: choose again.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        // Success and lasting errors both end the loop here; a taken name goes round again.
        if (writeNewFile(target, bytes) != WriteOutcome::nameTaken)
            return target;
        target = chooseName();
    }
    return {};
}
