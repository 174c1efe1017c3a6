/*
 * Exports step sequences as MIDI files and reads them back to compare notes, tempo, time signature
 * and end of track with values worked out by hand. Two readers, the midicsv program and JUCE's own
 * MidiFile, turn a file into the same ReadBack form, so one table of cases and one comparison
 * serve both. NotePairer joins note-ons and note-offs for the two of them. Further tests cover
 * exports with nothing to write, file names that are already taken, and the path from a live
 * player to a file in the temporary folder.
 */
#include "processor/MidiSequenceExporter.h"

#include "engine/BufferLoopPlayer.h"
#include "support/PlayerTestSupport.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace
{
using Sequence = MidiSequenceExporter::Sequence;

// What a MIDI reader makes of an exported file, in the file's own ticks.
struct ReadBack
{
    struct Note
    {
        int tick = 0;
        int number = 0;
        int length = 0;
        int velocity = 0;
        int channel = 0; // 0-based, as in the file
        // Compares every field, so a note that is right but for its channel or velocity still
        // fails.
        bool operator==(const Note& o) const
        {
            return tick == o.tick && number == o.number && length == o.length && velocity == o.velocity &&
                   channel == o.channel;
        }
    };
    struct Meta
    {
        int tick = 0;
        std::vector<int> values;
        bool operator==(const Meta& o) const { return tick == o.tick && values == o.values; }
    };

    // -1 is no valid value for these fields, so a file that could not be read fails the comparison
    // instead of passing on defaults.
    int format = -1;
    int tracks = -1;
    int division = -1;
    std::vector<Note> notes;
    std::vector<Meta> tempos;         // microseconds per quarter note
    std::vector<Meta> timeSignatures; // numerator, power of two of the denominator, clocks, 32nds
    int endOfTrackTick = -1;
    int unpairedNotes = 0;
};

// GoogleTest finds this through the argument's namespace and prints notes in readable form when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const ReadBack::Note& n)
{
    return os << "{tick " << n.tick << " note " << n.number << " length " << n.length << " velocity "
              << n.velocity << " channel " << n.channel << "}";
}

std::ostream& operator<<(std::ostream& os, const ReadBack::Meta& m)
{
    os << "{tick " << m.tick << ":";
    for (int v : m.values)
        os << " " << v;
    return os << "}";
}

// Pairs note-ons with the next note-off of the same note, as a host does.
class NotePairer
{
public:
    void on(int tick, int channel, int number, int velocity)
    {
        // Notes are keyed by number alone, which is enough as the exports use a single channel.
        // The length stays 0 until off() knows the end.
        open[number] = {tick, number, 0, velocity, channel};
    }
    void off(ReadBack& into, int tick, int number)
    {
        const auto it = open.find(number);
        if (it == open.end())
        {
            // A note-off with no open note is counted, not dropped, so the test can require that
            // none occurs.
            ++into.unpairedNotes;
            return;
        }
        auto note = it->second;
        note.length = tick - note.tick;
        // Notes are listed in the order they end. For notes that follow one another this is also
        // the order in which they start.
        into.notes.push_back(note);
        open.erase(it);
    }
    // To be called once, after the last event: notes still open have no end and count as unpaired.
    void finish(ReadBack& into) { into.unpairedNotes += (int)open.size(); }

private:
    std::map<int, ReadBack::Note> open;
};

// Looks through the folders of PATH in order, as a shell does, and gives nothing if none holds the
// program.
std::optional<juce::File> findMidicsv()
{
    for (const auto& dir :
         juce::StringArray::fromTokens(juce::SystemStats::getEnvironmentVariable("PATH", ""), ":", ""))
        if (const auto candidate = juce::File(dir).getChildFile("midicsv"); candidate.existsAsFile())
            return candidate;
    return std::nullopt;
}

// Debian's midicsv: an independent reader that prints every event of the file as a line of text.
ReadBack readWithMidicsv(const juce::File& midicsv, const juce::File& file)
{
    juce::ChildProcess process;
    if (!process.start(juce::StringArray{midicsv.getFullPathName(), file.getFullPathName()}))
        ADD_FAILURE() << "midicsv did not start";
    // Reads until the program closes its output, so the exit code is asked for afterwards. The
    // text goes into the failure message because it may hold the program's complaint.
    const auto text = process.readAllProcessOutput();
    EXPECT_EQ(process.getExitCode(), 0u) << text;

    ReadBack result;
    NotePairer pairer;
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        // Each line holds track, tick and event type, then the values of the event. The quote
        // character keeps commas inside quoted text from splitting a field.
        auto fields = juce::StringArray::fromTokens(line, ",", "\"");
        fields.trim();
        if (fields.size() < 3)
            continue;
        const int tick = fields[1].getIntValue();
        const auto& type = fields[2];
        // JUCE gives an empty string for an index past the end, which reads as 0, so a short line
        // cannot lead outside the array.
        const auto value = [&fields](int i) { return fields[i].getIntValue(); };
        if (type == "Header")
        {
            result.format = value(3);
            result.tracks = value(4);
            result.division = value(5);
        }
        else if (type == "Note_on_c")
            pairer.on(tick, value(3), value(4), value(5));
        else if (type == "Note_off_c")
            pairer.off(result, tick, value(4));
        else if (type == "Tempo")
            result.tempos.push_back({tick, {value(3)}});
        else if (type == "Time_signature")
            result.timeSignatures.push_back({tick, {value(3), value(4), value(5), value(6)}});
        else if (type == "End_track")
            result.endOfTrackTick = tick;
    }
    pairer.finish(result);
    return result;
}

ReadBack readWithJuce(const juce::File& file)
{
    ReadBack result;
    juce::MidiFile midi;
    juce::FileInputStream in(file);
    // The false keeps JUCE from adding note-offs the file lacks; with them, unpaired notes would
    // go unnoticed.
    if (!in.openedOk() || !midi.readFrom(in, false, &result.format))
    {
        ADD_FAILURE() << "JUCE cannot read " << file.getFullPathName();
        return result;
    }
    result.tracks = midi.getNumTracks();
    result.division = midi.getTimeFormat();
    if (result.tracks < 1)
        return result;

    NotePairer pairer;
    // Only the first track is read, since expectExported() requires the file to have just one.
    for (const auto* event : *midi.getTrack(0))
    {
        const auto& m = event->message;
        const int tick = juce::roundToInt(m.getTimeStamp());
        const auto* meta = m.getMetaEventData();
        if (m.isNoteOn())
            pairer.on(tick, m.getChannel() - 1, m.getNoteNumber(), m.getVelocity());
        else if (m.isNoteOff())
            pairer.off(result, tick, m.getNoteNumber());
        else if (m.isTempoMetaEvent())
            result.tempos.push_back({tick, {(meta[0] << 16) | (meta[1] << 8) | meta[2]}});
        else if (m.isTimeSignatureMetaEvent())
            result.timeSignatures.push_back({tick, {meta[0], meta[1], meta[2], meta[3]}});
        else if (m.isEndOfTrackMetaEvent())
            result.endOfTrackTick = tick;
    }
    pairer.finish(result);
    return result;
}

// Gives the slice borders as fractions of the sample, one more than there are slices: 4 slices
// give 0, 0.25, 0.5, 0.75 and 1. The count must be at least 1, as it is the divisor.
std::vector<float> evenPositions(int slices)
{
    std::vector<float> positions;
    for (int i = 0; i <= slices; ++i)
        positions.push_back((float)i / (float)slices);
    return positions;
}

// Notes one after another, each `length` ticks, velocity 100 on the first channel.
std::vector<ReadBack::Note> backToBack(const std::vector<int>& numbers, int length)
{
    std::vector<ReadBack::Note> notes;
    int tick = 0;
    for (int n : numbers)
    {
        notes.push_back({tick, n, length, 100, 0});
        // The next note starts where this one ends, so notes of 960 ticks start at 0, 960, 1920
        // and so on.
        tick += length;
    }
    return notes;
}

struct ExportCase
{
    const char* name;
    // The cases give, in this order: the step order, the number of steps, the slice borders, the
    // sample's tempo, the project tempo and the sample's length in seconds. An empty order means
    // the slices are played in turn.
    Sequence sequence;
    std::vector<ReadBack::Note> notes;
    // 60000000 divided by the project tempo: 500000 at 120 BPM and, rounded, 342857 at 175.
    int microsecondsPerQuarter;
    // The end of the last note, which is the sum of all lengths: 8 notes of 960 ticks end at 7680.
    int endTick;
    // JUCE's reader puts note-offs before note-ons of the same tick, which takes zero-length
    // notes apart; hosts reading the file in order see them as written.
    bool zeroLengthNotes = false;
};

// A slice's length is its share of the sample, counted in quarter notes of the sample's own tempo
// at 960 ticks each. Two seconds at 120 BPM are 3840 ticks, so a quarter of the sample is 960; at
// 175 BPM they are 5600 ticks, and a quarter is 1400. Of the uneven slices the first spans 0.125 *
// 3840 = 480 ticks, the second 1440 and the third 1920. In the last case 32.5 seconds are 62400
// ticks, or 480 for each of 130 slices, and slice 129 is held at note 127.
std::vector<ExportCase> exportCases()
{
    // Two seconds at 120 BPM are four quarter notes.
    return {
        {"plain order of 8 steps over 4 slices",
         {{}, 8, evenPositions(4), 120.0, 120.0, 2.0},
         backToBack({0, 1, 2, 3, 0, 1, 2, 3}, 960),
         500000,
         7680},
        {"project tempo only sets the tempo event",
         {{}, 8, evenPositions(4), 120.0, 175.0, 2.0},
         backToBack({0, 1, 2, 3, 0, 1, 2, 3}, 960),
         342857,
         7680},
        {"sample tempo sets the note lengths",
         {{}, 4, evenPositions(4), 175.0, 120.0, 2.0},
         backToBack({0, 1, 2, 3}, 1400),
         500000,
         5600},
        {"tempos not above 0 count as 120",
         {{}, 4, evenPositions(4), 0.0, -5.0, 2.0},
         backToBack({0, 1, 2, 3}, 960),
         500000,
         3840},
        {"order of uneven slices skips invalid steps and repeats a note",
         {{2, -1, 0, 7, 0, 1}, 8, {0.0f, 0.125f, 0.5f, 1.0f}, 120.0, 120.0, 2.0},
         {{0, 2, 1920, 100, 0}, {1920, 0, 480, 100, 0}, {2400, 0, 480, 100, 0}, {2880, 1, 1440, 100, 0}},
         500000,
         4320},
        {"no sample length gives zero-length notes at the start",
         {{}, 3, evenPositions(2), 120.0, 120.0, 0.0},
         {{0, 0, 0, 100, 0}, {0, 1, 0, 100, 0}, {0, 0, 0, 100, 0}},
         500000,
         0,
         true},
        {"slices past the last note number play the highest",
         {{129, 5}, 2, evenPositions(130), 120.0, 120.0, 32.5},
         {{0, 127, 480, 100, 0}, {480, 5, 480, 100, 0}},
         500000,
         960},
    };
}

void expectExported(const ReadBack& file, const ExportCase& c)
{
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.tracks, 1);
    EXPECT_EQ(file.division, 960);
    EXPECT_EQ(file.notes, c.notes);
    EXPECT_EQ(file.unpairedNotes, 0);
    // Exactly one tempo event at tick 0, so the whole file has one tempo.
    EXPECT_EQ(file.tempos, (std::vector<ReadBack::Meta>{{0, {c.microsecondsPerQuarter}}}));
    // The denominator is stored as a power of two, so 4 and 2 mean 4/4.
    EXPECT_EQ(file.timeSignatures, (std::vector<ReadBack::Meta>{{0, {4, 2, 1, 96}}}));
    EXPECT_EQ(file.endOfTrackTick, c.endTick);
}
} // namespace

TEST(MidiSequenceExporter, WritesOneNotePerStepAsMidicsvReadsIt)
{
    const auto midicsv = findMidicsv();
    if (!midicsv)
        GTEST_SKIP() << "midicsv is not installed (Debian package \"midicsv\"; tools/setup installs it)";

    for (const auto& c : exportCases())
    {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so the file name is free and no earlier export can be read
        // by mistake.
        TempDirectory folder;
        const auto file = MidiSequenceExporter::writeMidiSequenceFile(c.sequence, folder.path());
        ASSERT_TRUE(file.existsAsFile());
        expectExported(readWithMidicsv(*midicsv, file), c);
    }
}

TEST(MidiSequenceExporter, WritesOneNotePerStepAsJuceReadsIt)
{
    for (const auto& c : exportCases())
    {
        if (c.zeroLengthNotes)
            continue;
        SCOPED_TRACE(c.name);
        TempDirectory folder;
        const auto file = MidiSequenceExporter::writeMidiSequenceFile(c.sequence, folder.path());
        ASSERT_TRUE(file.existsAsFile());
        expectExported(readWithJuce(file), c);
    }
}

TEST(MidiSequenceExporter, WritesNothingWithoutAValidStep)
{
    const struct
    {
        const char* name;
        Sequence sequence;
    } cases[] = {
        {"no steps", {{}, 0, evenPositions(4), 120.0, 120.0, 2.0}},
        {"only steps past the slices", {{4, -1, 9}, 3, evenPositions(4), 120.0, 120.0, 2.0}},
        {"no slice map", {{}, 8, {}, 120.0, 120.0, 2.0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDirectory folder;
        const auto file = MidiSequenceExporter::writeMidiSequenceFile(c.sequence, folder.path());
        // The returned file must not exist, and the folder must hold nothing at all, so not even
        // an empty or partial file may be left behind.
        EXPECT_FALSE(file.exists());
        EXPECT_EQ(folder.path().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    }
}

TEST(MidiSequenceExporter, EveryExportIsANewFileAndEarlierOnesStayAsTheyWere)
{
    TempDirectory folder;
    const Sequence sequence{{}, 4, evenPositions(4), 120.0, 120.0, 2.0};

    // A file of the export's name that is not ours: it must survive.
    const auto foreign = folder.file("vorlo_sequence.mid");
    ASSERT_TRUE(foreign.replaceWithText("not a MIDI file"));

    juce::Array<juce::File> exports;
    for (int i = 0; i < 3; ++i)
        exports.add(MidiSequenceExporter::writeMidiSequenceFile(sequence, folder.path()));

    EXPECT_EQ(foreign.loadFileAsString(), "not a MIDI file");
    EXPECT_EQ(exports[0].getFileName(), "vorlo_sequence(2).mid");
    EXPECT_EQ(exports[1].getFileName(), "vorlo_sequence(3).mid");
    EXPECT_EQ(exports[2].getFileName(), "vorlo_sequence(4).mid");
    // Checked only after all three exports are written, so a later one that changed an earlier one
    // would be noticed.
    for (const auto& file : exports)
    {
        EXPECT_EQ(file.getParentDirectory(), folder.path());
        EXPECT_EQ(readWithJuce(file).notes, backToBack({0, 1, 2, 3}, 960)) << file.getFullPathName();
    }
}

TEST(MidiSequenceExporter, ReadsThePlayerAndWritesIntoTheTemporaryFolderOfTheMoment)
{
    using namespace PlayerTestSupport;
    constexpr int quarterTicks = 960;
    // A pattern counts only when it is both installed and in use. Its eight entries differ from
    // the plain order, so a mix-up of the two would show in the notes.
    const struct
    {
        const char* name;
        std::vector<int> installedOrder;
        bool orderInUse;
        bool pitchPreserved;
        std::vector<int> notes;
    } cases[] = {
        {"plain order", {}, false, false, {0, 1, 2, 3, 0, 1, 2, 3}},
        {"pattern order in use", {3, 1, 1, 2, 0, 0, 3, 2}, true, false, {3, 1, 1, 2, 0, 0, 3, 2}},
        // The sequencer plays an order it does not use in plain order; so does the file.
        {"pattern order not in use", {3, 1, 1, 2, 0, 0, 3, 2}, false, false, {0, 1, 2, 3, 0, 1, 2, 3}},
        // The playing buffer is a render at the project tempo; lengths follow the original.
        {"pitch-preserved render playing", {}, false, true, {0, 1, 2, 3, 0, 1, 2, 3}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDirectory tmp;
        // Set before the export asks for the temporary folder. Each case has its own, so the file
        // name below carries no number.
        ScopedEnvironmentVariable tmpdir("TMPDIR", tmp.path().getFullPathName());

        BufferLoopPlayer player;
        load(player, makeConstant(2, (int)(2.0 * testRate), 0.5f)); // two seconds
        Settings settings;
        settings.voice.sourceBpm = 120.0f;
        settings.sequencer.numSteps = 8;
        settings.apply(player);
        // Four even slices of a two second sample at 120 BPM give the 960 ticks per note that
        // quarterTicks expects.
        player.resetSlicesEvenly(4);
        player.setTargetBpm(175.0f);
        // The order is installed after the settings, which bring the number of steps to 8, the
        // same number that is passed here.
        if (!c.installedOrder.empty())
            player.installStepOrder(c.installedOrder.data(), (int)c.installedOrder.size(), c.orderInUse, 8);
        if (c.pitchPreserved)
        {
            player.setStretchedBufferActive(true);
            // The render lasts 2 * 120 / 175 = 1.37 seconds. Measuring it at 120 BPM would give
            // notes of about 658 ticks, so 960 shows that the original's length was used.
            player.installRenderedBuffer(makeConstant(2, (int)(2.0 * testRate * 120.0 / 175.0), 0.5f));
        }

        const MidiSequenceExporter exporter(player);
        const auto file = exporter.generateMidiSequenceFile();
        EXPECT_EQ(file, tmp.file("vorlo_sequence.mid"));
        const auto read = readWithJuce(file);
        EXPECT_EQ(read.notes, backToBack(c.notes, quarterTicks));
        // 342857 microseconds per quarter are 175 BPM, the player's target tempo and not the 120
        // of the source.
        EXPECT_EQ(read.tempos, (std::vector<ReadBack::Meta>{{0, {342857}}}));
    }
}
