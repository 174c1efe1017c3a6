// The slices leave the instrument as a sampler kit (a WAV per slice and an SFZ) or one at a time,
// with no window: read back with readers of the test's own, the files must hold the break's samples
// and sit on the keys the MIDI export plays; a failed export leaves nothing behind.
#include "engine/SliceMap.h"
#include "processor/InstrumentSession.h"
#include "processor/VorloAudioProcessor.h"
#include "support/AudioDeviceThread.h"
#include "support/MessagePump.h"
#include "support/ScopedTmpfs.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>

namespace
{
// Loaded files in several tests run at other rates (44100, 22050, 96000), so a kit written at the
// device's rate instead of the file's would fail the rate checks.
constexpr double deviceRate = 48000.0;
// One step of 24-bit audio is 2^-23; reading and writing may each round once.
constexpr float quantum = 1.0f / 4194304.0f;

// A sampler's view of an SFZ file, written from the format's rules and not from the writer: headers
// in angle brackets, opcodes name=value separated by white space, "sample" running to the end of
// its line, comments from "//".
struct Sfz
{
    using Opcodes = std::map<juce::String, juce::String>;
    // Opcodes are kept as text. One that occurs twice in a section keeps its last value.
    Opcodes global;
    std::vector<Opcodes> regions;

    // Each line is used up from the front: a header or one opcode is taken off, and the loop goes
    // on with what is left. "<region> lokey=3 hikey=3" opens a region, then stores lokey as "3",
    // then hikey as "3". Text with neither ">" nor "=" is taken whole, so the loop ends on
    // malformed input too.
    static Sfz parse(const juce::String& text)
    {
        Sfz sfz;
        // Points into sfz.regions while a region is open. Growing the vector may move its
        // elements, but the one place that grows it also sets this pointer to the new element, so
        // no stale pointer is used.
        Opcodes* section = nullptr;
        for (auto line : juce::StringArray::fromLines(text))
        {
            // Comments go before the line is split, so a "//" inside a sample's path would cut
            // that as well.
            if (const int comment = line.indexOf("//"); comment >= 0)
                line = line.substring(0, comment);
            line = line.trim();
            while (line.isNotEmpty())
            {
                if (line.startsWithChar('<'))
                {
                    const auto header = line.upToFirstOccurrenceOf(">", true, false);
                    // Under a header other than these two the section is null, and its opcodes are
                    // read but dropped until the next known header.
                    if (header == "<global>")
                        section = &sfz.global;
                    else if (header == "<region>")
                        section = &sfz.regions.emplace_back();
                    else
                        section = nullptr;
                    line = line.fromFirstOccurrenceOf(">", false, false).trim();
                    continue;
                }
                const auto name = line.upToFirstOccurrenceOf("=", false, false).trim();
                auto rest = line.fromFirstOccurrenceOf("=", false, false);
                juce::String value;
                if (name == "sample")
                {
                    // File names hold spaces, as in "Amen Brother 00.wav", so the value takes the
                    // whole rest of the line and nothing is left to read after it.
                    value = rest.trim();
                    rest = {};
                }
                else
                {
                    // Without a space the value is the whole rest and the remainder becomes empty,
                    // which ends the line.
                    value = rest.upToFirstOccurrenceOf(" ", false, false);
                    rest = rest.fromFirstOccurrenceOf(" ", false, false);
                }
                // Opcodes that stand before the first header have no section to go to.
                if (section != nullptr && name.isNotEmpty())
                    (*section)[name] = value;
                line = rest.trim();
            }
        }
        return sfz;
    }
};

struct WavFile
{
    double rate = 0.0;
    int bits = 0;
    juce::AudioBuffer<float> audio;
};

// Gives nothing when the file cannot be read as a WAV, so a missing file shows up as a failed
// has_value() in the caller.
std::optional<WavFile> readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader owns the stream once it opens. The true flag has the stream deleted when opening
    // fails, so neither way leaks it.
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::FileInputStream(file), true));
    if (reader == nullptr)
        return std::nullopt;
    WavFile out;
    out.rate = reader->sampleRate;
    out.bits = (int)reader->bitsPerSample;
    // The buffer must have its full size before the read, which fills it from the file's first
    // sample and converts to float.
    out.audio.setSize((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&out.audio, 0, (int)reader->lengthInSamples, 0, true, true);
    return out;
}

// Every file and folder inside `folder`, hidden ones too, sorted.
std::vector<std::string> everythingIn(const juce::File& folder)
{
    // The folder itself is not in the list. The order in which a disk lists its files is not
    // fixed, so the paths are sorted to let two listings be compared with ==.
    std::vector<std::string> paths;
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
        paths.push_back(f.getFullPathName().toStdString());
    std::sort(paths.begin(), paths.end());
    return paths;
}

int sampleOf(float boundary, int length)
{
    return (int)((double)boundary * (double)length);
}

// The fade the kit promises: the crossfade, at least 1 ms, at most a quarter of the slice.
int expectedFade(double crossfadeMs, double rate, int sliceLength)
{
    // A 30 ms crossfade at 44100 Hz wants 1323 samples. A slice of 22050 samples allows up to 5512
    // and gets the 1323; one of 2756 samples is held to 689. Below four samples the quarter is 0
    // and there is no fade.
    const int wanted = (int)std::lround(std::max(1.0, crossfadeMs) * rate / 1000.0);
    return std::min(wanted, sliceLength / 4);
}

// The slice's file holds the break's samples between its boundaries: equal away from the fades,
// faded towards silence inside them.
void expectSliceFile(const juce::File& file, const juce::AudioBuffer<float>& original, double rate, int lo,
                     int hi, double crossfadeMs)
{
    // A failed ASSERT below leaves this helper but not the test that called it, so the trace names
    // the file and callers that want to stop must look for failures themselves.
    SCOPED_TRACE(file.getFileName().toStdString());
    const auto wav = readWav(file);
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->rate, rate);
    EXPECT_EQ(wav->bits, 24);
    ASSERT_EQ(wav->audio.getNumChannels(), original.getNumChannels());
    const int length = hi - lo;
    // The loops below index both buffers up to this length, so a mismatch has to end the check
    // here.
    ASSERT_EQ(wav->audio.getNumSamples(), length);
    const int fade = expectedFade(crossfadeMs, rate, length);
    for (int c = 0; c < original.getNumChannels(); ++c)
    {
        const float* got = wav->audio.getReadPointer(c);
        const float* want = original.getReadPointer(c, lo);
        // Differences are counted and checked once per channel, so a wrong slice gives one message
        // instead of one for each sample.
        int unequal = 0, louder = 0;
        for (int i = 0; i < length; ++i)
        {
            const bool inFade = i < fade || i >= length - fade;
            // Inside a fade the sample may be anything no louder than the break's own, which
            // leaves the curve of the fade open.
            if (inFade)
                louder += std::abs(got[i]) > std::abs(want[i]) + quantum ? 1 : 0;
            else
                unequal += std::abs(got[i] - want[i]) > quantum ? 1 : 0;
        }
        EXPECT_EQ(unequal, 0) << "channel " << c;
        EXPECT_EQ(louder, 0) << "channel " << c;
        // A slice too short for a fade keeps the break's values at its ends, so silence is asked
        // for only when there is a fade.
        if (fade > 0)
        {
            EXPECT_EQ(got[0], 0.0f);
            EXPECT_EQ(got[length - 1], 0.0f);
        }
    }
}

// Collects the messages a failed export sends to the session's listeners, so tests can check both
// that one came and that none did.
struct FailureLog final : InstrumentSession::Listener
{
    juce::StringArray messages;
    void exportFailed(const juce::String& message) override { messages.add(message); }
};

// The break a test loads, as a file of its own.
struct Break
{
    juce::String fileName = "Amen Brother.wav";
    double seconds = 8.0;
    int channels = 2;
    double rate = 44100.0;
};

// An instrument with no window, its audio rendered by a device thread, that loaded a break from a
// file of the given name: a rising tone with noise, so every sample differs from its neighbours.
struct KitInstrument
{
    // Members are built in this order and destroyed in reverse. HOME and TMPDIR must point into
    // the test's own folder before the processor's constructor runs, and that folder must outlive
    // everything that uses it.
    TempStoreDirectories stores;
    ScopedEnvironmentVariable home{"HOME", stores.root().path().getFullPathName()};
    ScopedEnvironmentVariable tmpdir{"TMPDIR", stores.root().file("tmp").getFullPathName()};
    std::unique_ptr<VorloAudioProcessor> processor = std::make_unique<VorloAudioProcessor>();
    InstrumentSession& session = processor->getSession();
    FailureLog failures;
    // Empty until the constructor has prepared the processor it renders.
    std::unique_ptr<AudioDeviceThread> device;

    // Without an argument the default break is loaded; std::nullopt gives an instrument with no
    // sample.
    explicit KitInstrument(std::optional<Break> loaded = Break())
    {
        // TMPDIR only names this folder; it has to be created before a slice can be written there.
        stores.root().file("tmp").createDirectory();
        processor->setRateAndBufferSizeDetails(deviceRate, AudioDeviceThread::blockSize);
        processor->prepareToPlay(deviceRate, AudioDeviceThread::blockSize);
        session.addListener(&failures);
        // The device comes after prepareToPlay, so its thread does not render a processor that has
        // no rate or block size yet.
        device = std::make_unique<AudioDeviceThread>(*processor);
        if (loaded.has_value())
            load(*loaded);
    }

    ~KitInstrument()
    {
        // The log is declared after the processor and so dies before it; it has to leave the
        // session first. The device goes next, while the processor it refers to still exists.
        session.removeListener(&failures);
        device.reset();
    }

    void load(const Break& b)
    {
        const auto file = stores.root().file("breaks").getChildFile(b.fileName);
        file.getParentDirectory().createDirectory();
        auto audio = TestAudioFile::makeTone(b.channels, (int)(b.seconds * b.rate), b.rate);
        // The phase grows with the square of i, so the pitch rises along the break and a slice cut
        // from the wrong place does not match. The product starts with a double and so is computed
        // in double; i * i alone would overflow an int beyond 46340, well within an 8 second file.
        for (int c = 0; c < b.channels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.addSample(c, i, 0.2f * (float)std::sin(0.0001 * i * i / b.rate) + 0.01f);
        // 24 bits, like the kit's own files, keeps the rounding within what quantum allows.
        ASSERT_TRUE(TestAudioFile::write(file, audio, b.rate, 24));
        ASSERT_TRUE(session.attemptFilePreload(file));
        // The load finishes while messages are pumped. The wait also ends at its time limit, so
        // the path is checked afterwards to show that this file is the one loaded.
        pumpMessagesUntil([&] { return !session.isLoading(); }, 10000);
        ASSERT_EQ(session.getCurrentFilePath(), file.getFullPathName());
    }

    // Takes the value in the parameter's own units, such as 30 for a crossfade in ms, not scaled
    // to 0..1.
    void set(Param p, float plain) { processor->params().setNotifyingHost(p, plain); }
    BufferLoopPlayer& player() { return processor->getPlayer(); }
    juce::File tmp() const { return stores.root().file("tmp"); }

    // `count` even slices, as the audio thread cuts them when the count changes.
    void sliceEvenly(int count)
    {
        set(Param::numSlices, (float)count);
        // If the count was right already, this wait ends at once, even with boundaries that were
        // moved. The explicit even cut that follows puts those back on the grid.
        pumpMessagesUntil([&] { return player().getNumSlices() == count; }, 2000);
        session.sliceEvenly();
        ASSERT_EQ(player().getNumSlices(), count);
    }

    // Boundaries moved off the even grid by up to a third of a slice, alternately left and right.
    void sliceUnevenly(int count)
    {
        sliceEvenly(count);
        auto positions = player().getSlicePositions();
        // The outer boundaries stay at 0 and 1. With 5 slices the shift is 0.06, so 0.2, 0.4, 0.6,
        // 0.8 become 0.14, 0.46, 0.54, 0.86. Two neighbours come no closer than 0.4 of a slice,
        // which keeps the order.
        for (size_t i = 1; i + 1 < positions.size(); ++i)
            positions[i] += (i % 2 == 0 ? 1.0f : -1.0f) * 0.3f / (float)count;
        player().setSlicePositions(positions);
        ASSERT_EQ(player().getNumSlices(), count);
        // Shows that the moved boundaries were really taken. With a count of 1 there is none to
        // move and this fails, so the count must be at least 2.
        ASSERT_NE(player().getSlicePositions(), SliceMap::evenPositions(count));
    }

    std::vector<float> parameterValues() const
    {
        // The values are the scaled ones the host sees, in the processor's fixed order, so two
        // snapshots can be compared entry by entry.
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back(p->getValue());
        return values;
    }
};

juce::File onlySfzIn(const juce::File& folder)
{
    // With no SFZ, or more than one, the result is an empty File, whose name then fails the
    // caller's comparison.
    const auto found = folder.findChildFiles(juce::File::findFiles, false, "*.sfz");
    return found.size() == 1 ? found.getFirst() : juce::File();
}
} // namespace

// One instrument goes through four modes with three counts each, twelve kits in all. The note-off
// setting flips with each row, and since three is odd, each mode and each count meets both
// settings.
TEST(SliceKit, EveryFileHoldsItsSliceOnTheKeyThatPlaysIt)
{
    KitInstrument instrument;
    // Taken once, before any export, as the reference that the files of all the kits are compared
    // with.
    const auto original = instrument.player().getBuffer();
    ASSERT_NE(original, nullptr);
    const int length = original->getNumSamples();
    const double crossfadeMs = 30.0;
    instrument.set(Param::crossfade, (float)crossfadeMs);

    struct Mode
    {
        int choice; // the "playbackMode" parameter
        const char* name;
        const char* loopMode; // by "NOTE ON + OFF", then by "NOTE ON ONLY"
        const char* loopModeWithoutNoteOff;
        const char* loopType;
    };
    const Mode modes[] = {
        {0, "ONESHOT SLICE", "no_loop", "one_shot", ""},
        {1, "ONESHOT SAMPLE", "no_loop", "one_shot", ""},
        {2, "LOOPING", "loop_continuous", "loop_continuous", ""},
        {3, "PINGPONG", "loop_continuous", "loop_continuous", "alternate"},
    };
    int row = 0;
    for (const auto& mode : modes)
        for (const int count : {1, 16, 128})
        {
            // A single slice has no inner boundary to move, so the uneven case is the one with 16.
            const bool uneven = count == 16;
            const bool noteOff = row % 2 == 0;
            SCOPED_TRACE(juce::String(mode.name) + ", " + juce::String(count) +
                         (uneven ? " uneven" : " even") + " slices, " +
                         (noteOff ? "NOTE ON + OFF" : "NOTE ON ONLY"));
            instrument.set(Param::playbackMode, (float)mode.choice);
            instrument.set(Param::midiSequencing, noteOff ? 0.0f : 1.0f);
            if (uneven)
                instrument.sliceUnevenly(count);
            else
                instrument.sliceEvenly(count);
            const auto positions = instrument.player().getSlicePositions();

            // Each row writes into a parent folder of its own. In a shared one the second kit
            // would get a numbered name and fail the name check. The row is advanced here, after
            // noteOff has been worked out from it.
            const auto parent = instrument.stores.root().file("kits " + juce::String(row++));
            const auto kit = instrument.session.writeKit(parent);
            ASSERT_TRUE(kit.isDirectory());
            EXPECT_EQ(kit.getFileName(), "Amen Brother");
            // For 16 slices that is 18 entries: the kit's folder, 16 WAVs and the SFZ. A leftover
            // temporary file would make it 19.
            EXPECT_EQ((int)everythingIn(parent).size(), count + 2)
                << "the folder, its WAVs and SFZ, nothing else";

            const auto sfzFile = onlySfzIn(kit);
            ASSERT_EQ(sfzFile.getFileName(), "Amen Brother.sfz");
            const auto sfz = Sfz::parse(sfzFile.loadFileAsString());
            // at() throws when an opcode is missing, which fails the test. loop_type is looked up
            // with count() first because it may rightly be absent.
            EXPECT_EQ(sfz.global.at("loop_mode"), noteOff ? mode.loopMode : mode.loopModeWithoutNoteOff);
            EXPECT_EQ(sfz.global.count("loop_type") ? sfz.global.at("loop_type") : "",
                      juce::String(mode.loopType));
            // With velocity tracking at 0 a sampler plays soft and hard notes at the same level.
            EXPECT_EQ(sfz.global.at("amp_veltrack"), "0");
            ASSERT_EQ((int)sfz.regions.size(), count);

            std::map<int, Sfz::Opcodes> regionByKey;
            std::map<int, juce::String> sampleByKey;
            for (const auto& region : sfz.regions)
            {
                const int key = region.at("lokey").getIntValue();
                // Low key, high key and centre are the same, so a region answers to one key and
                // plays its file at its own pitch.
                EXPECT_EQ(region.at("hikey").getIntValue(), key);
                EXPECT_EQ(region.at("pitch_keycenter").getIntValue(), key);
                // emplace refuses a key that is already there, which is how two regions on one key
                // are found.
                EXPECT_TRUE(sampleByKey.emplace(key, region.at("sample")).second)
                    << "key " << key << " twice";
                regionByKey[key] = region;
            }
            // As many different keys as slices, the lowest 0 and the highest count - 1, leaves no
            // room for a gap: the keys are exactly 0 to count - 1.
            ASSERT_EQ((int)sampleByKey.size(), count);
            EXPECT_EQ(sampleByKey.begin()->first, 0);
            EXPECT_EQ(sampleByKey.rbegin()->first, count - 1);

            // Numbers are padded to equal width so the files sort in slice order: 000 to 127 with
            // 128 slices, 00 to 15 with 16.
            const auto digits = count > 100 ? 3 : 2;
            for (const auto& [key, sample] : sampleByKey)
            {
                EXPECT_EQ(sample, "Amen Brother " + juce::String(key).paddedLeft('0', digits) + ".wav");
                // There is one boundary more than there are slices, so key + 1 is valid for the
                // last slice too and gives the end of the break.
                const int lo = sampleOf(positions[(size_t)key], length);
                const int hi = sampleOf(positions[(size_t)key + 1], length);
                expectSliceFile(kit.getChildFile(sample), *original, 44100.0, lo, hi, crossfadeMs);
                if (std::string(mode.loopMode) == "loop_continuous")
                {
                    const auto& region = regionByKey[key];
                    EXPECT_EQ(region.at("loop_start"), "0");
                    // loop_end is the last sample played, not the one after it: a slice of 2756
                    // samples loops from 0 to 2755.
                    EXPECT_EQ(region.at("loop_end").getIntValue(), hi - lo - 1);
                }
            }
            if (::testing::Test::HasFailure())
                return; // one broken kit says enough
        }
    EXPECT_TRUE(instrument.failures.messages.isEmpty()) << instrument.failures.messages.joinIntoString("\n");
}

// The files have the file's rate and channels, whatever the device runs at.
TEST(SliceKit, KeepsTheLoadedFilesRateAndChannels)
{
    // Both rates differ from the device's 48000, one below it and one above.
    for (const auto& [channels, rate] : {std::pair{1, 22050.0}, std::pair{2, 96000.0}})
    {
        SCOPED_TRACE(std::to_string(channels) + " channels at " + std::to_string(rate));
        KitInstrument instrument(Break{"mono and stereo.wav", 1.0, channels, rate});
        instrument.sliceEvenly(4);
        const auto kit = instrument.session.writeKit(instrument.stores.root().file("kits"));
        const auto wav = readWav(kit.getChildFile("mono and stereo 01.wav"));
        ASSERT_TRUE(wav.has_value());
        EXPECT_EQ(wav->rate, rate);
        EXPECT_EQ(wav->audio.getNumChannels(), channels);
        const int length = instrument.player().getBufferLength();
        // File 01 is the second of four slices. At 22050 samples it runs from 5512 to 11025, which
        // is 5513 samples; a plain division by 4 would give 5512.
        EXPECT_EQ(wav->audio.getNumSamples(), sampleOf(0.5f, length) - sampleOf(0.25f, length));
    }
}

// With PRESERVE on the player plays a render at the project tempo: the kit is cut from the file.
TEST(SliceKit, IsCutFromTheFileNotFromThePitchPreservingRender)
{
    KitInstrument instrument(Break{"preserved.wav", 2.0, 2, 48000.0});
    instrument.sliceEvenly(4);
    // Held from before PRESERVE goes on, while the player still plays the file itself.
    const auto original = instrument.player().getBuffer();
    instrument.set(Param::sourceBPM, 120.0f);
    instrument.set(Param::targetBPM, 90.0f);
    instrument.set(Param::pitchPreserve, 1.0f);
    // A 120 BPM break at 90 BPM lasts 4/3 as long, so a change of length shows that the render has
    // arrived. The wait can also run out, so the state is asserted next; without a render in place
    // the test would prove nothing.
    pumpMessagesUntil([&] { return instrument.player().getBufferLength() != original->getNumSamples(); },
                      20000);
    ASSERT_TRUE(instrument.player().getPlaybackSnapshot().buffers.stretchedActive);
    ASSERT_NE(instrument.player().getBufferLength(), original->getNumSamples());

    const auto kit = instrument.session.writeKit(instrument.stores.root().file("kits"));
    const int length = original->getNumSamples();
    // Boundaries are fractions of the whole, so those of the stretched player fit the original
    // when multiplied by its length.
    const auto positions = instrument.player().getSlicePositions();
    for (int slice = 0; slice < 4; ++slice)
        expectSliceFile(kit.getChildFile("preserved 0" + juce::String(slice) + ".wav"), *original, 48000.0,
                        sampleOf(positions[(size_t)slice], length),
                        sampleOf(positions[(size_t)slice + 1], length),
                        instrument.processor->params().value(Param::crossfade));
}

// A MIDI clip exported from the instrument plays the kit: every note's key holds the slice the
// instrument plays for it, as long as the note.
TEST(SliceKit, TheExportedMidiSequencePlaysTheKitSliceForSlice)
{
    KitInstrument instrument(Break{"drums.wav", 2.0, 2, 48000.0});
    instrument.set(Param::sourceBPM, 120.0f);
    // Uneven slices have different lengths, so a note on the wrong key would mostly fail the
    // length check as well.
    instrument.sliceUnevenly(5);
    const auto kit = instrument.session.writeKit(instrument.stores.root().file("kits"));
    const auto sfz = Sfz::parse(onlySfzIn(kit).loadFileAsString());
    std::map<int, juce::String> sampleByKey;
    for (const auto& region : sfz.regions)
        sampleByKey[region.at("lokey").getIntValue()] = region.at("sample");

    juce::MidiFile midi;
    juce::FileInputStream in(instrument.session.generateMidiSequenceFile());
    ASSERT_TRUE(in.openedOk() && midi.readFrom(in));
    ASSERT_EQ(midi.getNumTracks(), 1);
    // The file's track is const and matching changes it, so a copy is used. Matching links each
    // note-on to its note-off, which the length below is read from.
    auto track = *midi.getTrack(0);
    track.updateMatchedPairs();
    int notes = 0;
    for (const auto* event : track)
    {
        if (!event->message.isNoteOn())
            continue;
        ++notes;
        const int note = event->message.getNoteNumber();
        // Checked before the map is indexed, because [] would add an empty name for a missing key.
        ASSERT_EQ(sampleByKey.count(note), 1u) << "note " << note << " plays nothing";
        const auto wav = readWav(kit.getChildFile(sampleByKey[note]));
        ASSERT_TRUE(wav.has_value());
        const double ticks = event->noteOffObject->message.getTimeStamp() - event->message.getTimeStamp();
        // At 120 BPM a second holds 2 beats, and the time format is the number of ticks per beat.
        // The first slice, 0.14 of 2 seconds, lasts 0.28 s or 0.56 beats. One tick of tolerance
        // covers the rounding to whole ticks.
        const double sliceTicks = wav->audio.getNumSamples() / wav->rate * 2.0 * midi.getTimeFormat();
        EXPECT_NEAR(ticks, sliceTicks, 1.0) << "note " << note;
    }
    // A track without notes would pass the loop untouched; the count rules that out.
    EXPECT_EQ(notes, instrument.player().getPlaybackSnapshot().sequencer.numSteps);
}

// What a failed export must not do: leave a file, change the instrument, or fail silently.
TEST(SliceKit, AFailedExportSaysWhyAndLeavesNothingBehind)
{
    // Each case sets up one way to fail; the loop below runs the export and makes the same checks
    // for all of them.
    struct Case
    {
        const char* name;
        bool loaded;
        const char* expectedPrefix;
        const char* expectedCause;
        // Prepares the folder to write into (returns it, or nothing to skip) and may replace the writer.
        std::function<std::optional<juce::File>(KitInstrument&, std::unique_ptr<ScopedTmpfs>&)> prepare;
        // When true, one slice is written for a drag instead of the whole kit.
        bool slice = false;
    };
    // The mount is handed back through the caller's pointer, because it has to last until the
    // export and its checks are over.
    const auto mountTmpfs = [](KitInstrument& i, std::unique_ptr<ScopedTmpfs>& mount, int kilobytes,
                               ScopedTmpfs::Access access) -> std::optional<juce::File>
    {
        const auto where = i.stores.root().file("small disk");
        mount = std::make_unique<ScopedTmpfs>(where, kilobytes, access);
        if (!mount->mounted())
            return std::nullopt;
        return where;
    };
    // The disks are sized from the break: 96000 stereo samples at 3 bytes are 576000 bytes, more
    // than 256 KB, while a first file of 72000 bytes still fits. The 64 KB disk cannot hold even
    // that one slice.
    const Case cases[] = {
        {"no sample loaded", false, "KIT: ", "No sample is loaded.",
         [](KitInstrument& i, auto&) { return i.stores.root().file("kits"); }},
        {"a folder inside a file", true, "KIT: ", "is not a folder",
         [](KitInstrument& i, auto&)
         {
             // A path below a plain file can never become a folder, whatever rights the test runs
             // with.
             const auto file = i.stores.root().file("a file");
             file.replaceWithText("not a folder");
             return file.getChildFile("kits");
         }},
        {"a read-only disk", true, "KIT: ", std::strerror(EROFS),
         [mountTmpfs](KitInstrument& i, auto& mount)
         { return mountTmpfs(i, mount, 1024, ScopedTmpfs::Access::readOnly); }},
        {"a disk that fills up halfway through", true, "KIT: ", std::strerror(ENOSPC),
         [mountTmpfs](KitInstrument& i, auto& mount)
         { return mountTmpfs(i, mount, 256, ScopedTmpfs::Access::readWrite); }},
        {"a writer that runs out of space at the fifth file", true, "KIT: ", std::strerror(ENOSPC),
         [](KitInstrument& i, auto&)
         {
             // The writer is kept by the exporter after this function returns, so the counter is
             // shared with it rather than being a local variable.
             auto files = std::make_shared<int>(0);
             i.session.getKitExporter().fileWriter =
                 [files](const juce::File& f, const void* data, size_t size)
             {
                 // With 8 slices, four files have been written when the fifth fails, so there is
                 // something to clean up. The others go through the real writer.
                 if (++*files == 5)
                     return juce::Result::fail(std::strerror(ENOSPC));
                 return SliceKitWriter::writeNewFile(f, data, size);
             };
             return i.stores.root().file("kits");
         }},
        {"a slice dragged onto a full disk", true, "SLICE: ", std::strerror(ENOSPC),
         [mountTmpfs](KitInstrument& i, auto& mount)
         {
             auto where = mountTmpfs(i, mount, 64, ScopedTmpfs::Access::readWrite);
             // A dragged slice goes to the temporary folder, so TMPDIR is turned to the small
             // disk, which is also the folder checked for leftovers.
             if (where.has_value())
                 i.tmpdir.set(where->getFullPathName());
             return where;
         },
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitInstrument instrument(c.loaded ? std::optional(Break{"break.wav", 2.0, 2, 48000.0})
                                          : std::nullopt);
        // Declared after the instrument and so destroyed before it, while the folder it is mounted
        // in still exists.
        std::unique_ptr<ScopedTmpfs> mount;
        const auto folder = c.prepare(instrument, mount);
        if (!folder.has_value())
        {
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot mount a tmpfs here (needs root)\n";
            continue;
        }
        instrument.sliceEvenly(8); // settled: the audio thread cuts as many as "numSlices" asks
        // The state is recorded after the preparation and the slicing, so a difference found later
        // comes from the export alone.
        const auto before = everythingIn(*folder);
        const auto slices = instrument.player().getSlicePositions();
        const auto audio = instrument.player().getBuffer();
        const auto path = instrument.session.getCurrentFilePath();
        const auto parameters = instrument.parameterValues();

        const auto written =
            c.slice ? instrument.session.writeSliceForDrag(2) : instrument.session.writeKit(*folder);

        EXPECT_FALSE(written.exists());
        EXPECT_EQ(everythingIn(*folder), before) << "something was left behind";
        // Exactly one message: none would be a silent failure, and two would report the same
        // failure twice.
        ASSERT_EQ(instrument.failures.messages.size(), 1);
        const auto& message = instrument.failures.messages[0];
        EXPECT_TRUE(message.startsWith(c.expectedPrefix)) << message;
        EXPECT_TRUE(message.contains(c.expectedCause)) << message;
        EXPECT_EQ(instrument.player().getSlicePositions(), slices);
        // Compares the pointers, so even an equal copy put in the buffer's place would fail.
        EXPECT_EQ(instrument.player().getBuffer(), audio);
        EXPECT_EQ(instrument.session.getCurrentFilePath(), path);
        EXPECT_EQ(instrument.parameterValues(), parameters);
    }
}

// The kit's folder and files are named after the break, whatever its name holds.
TEST(SliceKit, NamesTheFolderAndFilesAfterTheBreak)
{
    struct Case
    {
        const char* fileName;
        const char* stem;
    };
    const Case cases[] = {
        {"Funky Drummer.wav", "Funky Drummer"},
        {"Ära Ünïcödé 鼓 — take 2.wav", "Ära Ünïcödé 鼓 — take 2"},
        {"..hidden.wav", "hidden"},
        {"what? break: one.wav", "what break one"},
    };
    for (const auto& c : cases)
    {
        // The names hold characters beyond ASCII, which a juce::String built directly from a char
        // pointer does not decode.
        const auto stem = juce::String::fromUTF8(c.stem);
        SCOPED_TRACE(stem.toStdString());
        KitInstrument instrument(Break{juce::String::fromUTF8(c.fileName), 1.0, 2, 48000.0});
        instrument.sliceEvenly(4);
        const auto parent = instrument.stores.root().file(juce::String::fromUTF8("kits ö"));
        const auto kit = instrument.session.writeKit(parent);
        ASSERT_TRUE(kit.isDirectory());
        EXPECT_EQ(kit.getFileName(), stem);
        EXPECT_EQ(onlySfzIn(kit).getFileName(), stem + ".sfz");
        const auto sfz = Sfz::parse(onlySfzIn(kit).loadFileAsString());
        ASSERT_EQ(sfz.regions.size(), 4u);
        for (int key = 0; key < 4; ++key)
        {
            // Regions are taken by their position in the file, so this also asks that they stand
            // in slice order.
            const auto sample = sfz.regions[(size_t)key].at("sample");
            EXPECT_EQ(sample, stem + " 0" + juce::String(key) + ".wav");
            EXPECT_TRUE(readWav(kit.getChildFile(sample)).has_value()) << sample;
        }
        EXPECT_TRUE(instrument.failures.messages.isEmpty());
    }
}

// Exports never overwrite: a second kit or slice takes a numbered name, the first stays whole.
TEST(SliceKit, ASecondExportTakesAFreeNameAndKeepsTheFirst)
{
    KitInstrument instrument(Break{"loop.wav", 1.0, 2, 48000.0});
    instrument.sliceEvenly(4);
    const auto parent = instrument.stores.root().file("kits");
    const auto first = instrument.session.writeKit(parent);
    // Read before the second export, so that a changed file in the first kit can be noticed.
    const auto firstBytes = first.getChildFile("loop 02.wav").loadFileAsString();
    const auto second = instrument.session.writeKit(parent);
    EXPECT_EQ(first.getFileName(), "loop");
    EXPECT_EQ(second.getFileName(), "loop(2)");
    for (const auto& kit : {first, second})
        EXPECT_EQ(kit.findChildFiles(juce::File::findFiles, false, "*.wav").size(), 4);
    EXPECT_EQ(first.getChildFile("loop 02.wav").loadFileAsString(), firstBytes);

    const auto original = instrument.player().getBuffer();
    const auto positions = instrument.player().getSlicePositions();
    // The same slice is written twice: the first call gets the plain name and the second the
    // numbered one.
    const char* const names[] = {"loop 03.wav", "loop 03(2).wav"};
    for (const auto* name : names)
    {
        const auto slice = instrument.session.writeSliceForDrag(3);
        EXPECT_EQ(slice, instrument.tmp().getChildFile(name));
        // Slice 3 is the last of four, so it ends at the end of the break.
        expectSliceFile(slice, *original, 48000.0, sampleOf(positions[3], original->getNumSamples()),
                        original->getNumSamples(), instrument.processor->params().value(Param::crossfade));
    }
    EXPECT_EQ(everythingIn(instrument.tmp()).size(), 2u) << "no temporary file is left";
}

// More slices than keys (markers added past the count's range): every slice is written, the keys a
// note can name are mapped. A crossfade of 0 still fades over 1 ms, as the player does.
TEST(SliceKit, SlicesPastTheLastKeyAreWrittenButNotMapped)
{
    TempDirectory folder;
    // The writer is called directly, with no instrument. The audio is a constant 0.5, so a sample
    // that differs from 0.5 can only come from a fade.
    constexpr int slices = 130, sliceLength = 400;
    auto audio = std::make_shared<juce::AudioBuffer<float>>(1, slices * sliceLength);
    audio->clear();
    for (int i = 0; i < audio->getNumSamples(); ++i)
        audio->setSample(0, i, 0.5f);
    SliceKitWriter::Kit kit;
    kit.name = "many";
    kit.audio = audio;
    kit.sampleRate = 48000.0;
    kit.slicePositions = SliceMap::evenPositions(slices);
    kit.fadeMs = 0.0;

    const auto written = SliceKitWriter::writeKit(kit, folder.path());
    ASSERT_TRUE(written.result.wasOk()) << written.result.getErrorMessage();
    EXPECT_EQ(written.file.findChildFiles(juce::File::findFiles, false, "*.wav").size(), slices);
    const auto sfz = Sfz::parse(onlySfzIn(written.file).loadFileAsString());
    // MIDI notes run from 0 to 127, so 130 slices give 130 WAVs but 128 regions, and the last
    // region plays file 127.
    ASSERT_EQ(sfz.regions.size(), 128u);
    EXPECT_EQ(sfz.regions.back().at("lokey"), "127");
    EXPECT_EQ(sfz.regions.back().at("sample"), "many 127.wav");

    const auto last = readWav(written.file.getChildFile("many 129.wav"));
    ASSERT_TRUE(last.has_value());
    // Read from the file instead of taken as 400, because boundaries are floats rounded down to a
    // sample and a length can be off by one.
    const int length = last->audio.getNumSamples();
    const int fade = 48; // 1 ms at 48 kHz
    // Samples 0 to 47 are faded and sample 48 is at full level, which pins the fade to 48 samples.
    // The end mirrors this: length - 49 is still full and length - 48 is the first one lowered.
    EXPECT_LT(last->audio.getSample(0, fade - 1), 0.5f - quantum);
    EXPECT_NEAR(last->audio.getSample(0, fade), 0.5f, quantum);
    EXPECT_NEAR(last->audio.getSample(0, length - 1 - fade), 0.5f, quantum);
    EXPECT_LT(last->audio.getSample(0, length - fade), 0.5f - quantum);
}
