/*
 * Feeds the importer archives built in memory and checks either the imported fields or the exact
 * error text. Text and encoded audio become entries, the entries are zipped in the order given,
 * and importBytes runs the importer over the result, optionally with tighter limits. Two tests go
 * through files instead: one reads a real instrument from the corpus and is skipped when that is
 * absent, the other probes a text file and a missing path.
 */
#include "loading/RenoiseImporter.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

namespace
{
// One archive member. The position in the vector is the position in the zip, which the cases with
// other entries ahead of the audio depend on.
struct Entry
{
    juce::String name;
    juce::MemoryBlock data;
};

juce::MemoryBlock zipOf(const std::vector<Entry>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
        // The entries outlive the builder, so the streams can read them in place (copying an
        // empty block hands memcpy a null pointer).
        builder.addEntry(new juce::MemoryInputStream(e.data, false), 9, e.name, juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return out.getMemoryBlock();
}

juce::MemoryBlock textBlock(const juce::String& s)
{
    return juce::MemoryBlock(s.toRawUTF8(), s.getNumBytesAsUTF8());
}

// Encodes through a temporary file and reads it back before the directory object goes out of
// scope. The tone is mono, and its length in frames is what the slice fractions in the tests are
// worked out from.
juce::MemoryBlock flacBytes(int frames, double rate = 44100.0)
{
    TempDirectory dir;
    const auto f = dir.file("s.flac");
    EXPECT_TRUE(TestAudioFile::write(f, TestAudioFile::makeTone(1, frames, rate), rate));
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    return b;
}

// Writes the markers in the order given, as frame numbers. A replacement samplesTag must still
// open a Samples element, because the closing tag is fixed. LoopEnd stays at 88200 whatever the
// length of the audio packed beside it.
juce::String instrumentXml(std::initializer_list<int> markers, const juce::String& samplesTag = "<Samples>")
{
    juce::String xml = "<?xml version=\"1.0\"?><RenoiseInstrument doc_version=\"13\"><Name>i</Name>" +
                       samplesTag +
                       "<Sample><Name>break</Name><FileName>x.wav</FileName><LoopMode>Off</LoopMode>"
                       "<LoopStart>0</LoopStart><LoopEnd>88200</LoopEnd><SliceMarkers>";
    for (int m : markers)
        xml << "<SliceMarker><SamplePosition>" << m << "</SamplePosition></SliceMarker>";
    return xml + "</SliceMarkers></Sample></Samples></RenoiseInstrument>";
}

RenoiseImporter::Result importBytes(const juce::MemoryBlock& zip,
                                    const RenoiseImporter::Limits& limits = RenoiseImporter::Limits())
{
    // Reads the block in place, so the caller's zip must last for the whole call. The name passed
    // below comes back in error texts, as in the "not a zip" case.
    juce::MemoryInputStream in(zip, false);
    return RenoiseImporter::importArchive(in, "test.xrni", {}, limits);
}
} // namespace

TEST(RenoiseImporter, MarkersBecomeSlicesRunningToTheEnd)
{
    const auto r = importBytes(zipOf({{"Instrument.xml", textBlock(instrumentXml({0, 22050, 44100}))},
                                      {"SampleData/Sample00 (break).flac", flacBytes(88200)}}));
    ASSERT_TRUE(r.success) << r.errorText;
    EXPECT_EQ(r.audio.getNumSamples(), 88200);
    EXPECT_EQ(r.sampleRate, 44100.0);
    EXPECT_EQ(r.sliceMarkers, (std::vector<int>{0, 22050, 44100}));
    // Starts are the marker divided by the length: 22050 / 88200 = 0.25. A slice ends where the
    // next one starts, and the last ends at 1.0. These fractions are exact in binary, so plain
    // equality works.
    EXPECT_EQ(r.sliceStarts, (std::vector<double>{0.0, 0.25, 0.5}));
    EXPECT_EQ(r.sliceEnds, (std::vector<double>{0.25, 0.5, 1.0}));
    // 88200 frames at 44100 Hz last 2 s, and four beats in 2 s make 120 BPM.
    EXPECT_EQ(r.tempo, 120.0);
    EXPECT_EQ(r.sampleName, "break");
    EXPECT_EQ(r.sampleFile, "SampleData/Sample00 (break).flac");
    EXPECT_EQ(r.loopMode, "Off");
    EXPECT_EQ(r.loopEnd, 88200);
}

TEST(RenoiseImporter, FindsSamplesAndAudioWhereverTheyAre)
{
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
    };
    const auto flac = flacBytes(4410);
    // The second marker's tag is in lower case and must still count: without it only one usable
    // marker would be left, and the importer wants at least two.
    const juce::String renoise3 =
        "<RenoiseInstrument doc_version=\"33\"><SampleGenerator><Samples><Sample><Name>main</Name>"
        "<SliceMarkers><SliceMarker><SamplePosition>0</SamplePosition></SliceMarker>"
        "<slicemarker><SamplePosition>2205</SamplePosition></slicemarker>"
        "<SliceMarker><Note>1</Note></SliceMarker></SliceMarkers></Sample>"
        "<Sample><Name>alias</Name><IsAlias>true</IsAlias><SliceMarkers/></Sample></Samples>"
        "</SampleGenerator></RenoiseInstrument>";
    const Case cases[] = {
        {"text and xml entries before the audio are passed over",
         {{"notes.txt", textBlock("hello")},
          {"SampleData/meta.xml", textBlock("<x/>")},
          {"Instrument.xml", textBlock(instrumentXml({0, 2205}))},
          {"SampleData/Sample00.flac", flac}}},
        {"Samples tag with attributes",
         {{"Instrument.xml", textBlock(instrumentXml({0, 2205}, "<Samples count=\"1\">"))},
          {"a.flac", flac}}},
        {"instrument in a folder, any case",
         {{"x/INSTRUMENT.XML", textBlock(instrumentXml({0, 2205}))}, {"a.FLAC", flac}}},
        // Renoise 3.x: samples under SampleGenerator, alias samples after the main one, and a
        // marker without a position, which is skipped.
        {"Renoise 3 layout", {{"Instrument.xml", textBlock(renoise3)}, {"SampleData/Sample00.flac", flac}}},
        // Entries are only read into memory; a hostile path touches nothing on disk.
        {"entry path climbing out of the archive",
         {{"Instrument.xml", textBlock(instrumentXml({0, 2205}))}, {"../../SampleData/evil.flac", flac}}},
    };
    // Each case has 4410 frames and usable markers at 0 and 2205, so the same two halves are
    // expected however the archive is laid out.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto r = importBytes(zipOf(c.entries));
        ASSERT_TRUE(r.success) << r.errorText;
        EXPECT_EQ(r.audio.getNumSamples(), 4410);
        EXPECT_EQ(r.sliceStarts, (std::vector<double>{0.0, 0.5}));
        EXPECT_EQ(r.sliceEnds, (std::vector<double>{0.5, 1.0}));
    }
    EXPECT_FALSE(
        juce::File::getCurrentWorkingDirectory().getParentDirectory().getChildFile("SampleData").exists());
}

TEST(RenoiseImporter, EveryFailureSaysWhy)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock zip;
        const char* error;
    };
    const auto flac = flacBytes(4410);
    // Packs the XML with audio that decodes, so that an error can only come from the XML under
    // test.
    const auto withXml = [&](const juce::String& xml) {
        return zipOf({{"Instrument.xml", textBlock(xml)}, {"SampleData/s.flac", flac}});
    };
    RenoiseImporter::Limits small;
    small.maxAudioEntryBytes = 100000;
    // The cases follow the import from opening the zip, through finding and parsing the XML, to
    // the audio. Those about audio carry two markers, the minimum, to get past the marker check.
    const Case cases[] = {
        {"not a zip", textBlock("just some text, no archive here"),
         "Failed to open as ZIP archive: test.xrni"},
        {"no instrument", zipOf({{"Song.xml", textBlock("<x/>")}}), "Instrument.xml not found in archive"},
        {"empty instrument", withXml(""), "Instrument.xml is empty"},
        {"no samples", withXml("<RenoiseInstrument/>"), "Could not find <Samples> section in XML"},
        {"unclosed samples", withXml("<Samples><Sample/>"), "Could not find </Samples> end tag in XML"},
        {"broken samples", withXml("<Samples><Sample><</Samples>"), "Failed to parse Samples XML"},
        {"no sample", withXml("<Samples></Samples>"), "No Sample element found in Samples"},
        {"no markers element", withXml("<Samples><Sample/></Samples>"), "No SliceMarkers element found"},
        {"one marker", withXml(instrumentXml({100})), "Not enough slice markers (need at least 2, found 1)"},
        {"no audio",
         zipOf({{"Instrument.xml", textBlock(instrumentXml({0, 1}))}, {"readme.txt", textBlock("x")}}),
         "No audio sample found in archive"},
        {"audio that is not audio",
         zipOf(
             {{"Instrument.xml", textBlock(instrumentXml({0, 1}))}, {"SampleData/s.flac", textBlock("no")}}),
         "Failed to decode audio sample: SampleData/s.flac"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto r = importBytes(c.zip);
        EXPECT_FALSE(r.success);
        // The whole text is compared, so rewording a message in the importer means changing it
        // here as well. A failed import must also leave the audio empty.
        EXPECT_EQ(r.errorText, c.error);
        EXPECT_EQ(r.audio.getNumSamples(), 0);
    }
}

TEST(RenoiseImporter, OversizedEntriesAreRefusedBeforeTheyFillMemory)
{
    // 4 MB of zeros deflates to a few kilobytes: a small zip bomb against a 100 kB bound.
    juce::MemoryBlock zeros(4 * 1024 * 1024, true);
    RenoiseImporter::Limits limits;
    limits.maxAudioEntryBytes = 100000;
    limits.maxInstrumentXmlBytes = 100000;

    const auto bombAudio =
        zipOf({{"Instrument.xml", textBlock(instrumentXml({0, 1}))}, {"SampleData/s.wav", zeros}});
    // The archive itself is below the bound, so the refusal has to come from the unpacked size of
    // the entry, 4194304 bytes against 100000.
    ASSERT_LT(bombAudio.getSize(), 100000u);
    auto r = importBytes(bombAudio, limits);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.errorText, "Audio sample is too large: SampleData/s.wav");

    // With the same zeros as the instrument, the XML bound is the one that applies, and the import
    // stops before it looks for audio.
    const auto bombXml = zipOf({{"Instrument.xml", zeros}});
    r = importBytes(bombXml, limits);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.errorText, "Instrument.xml is too large");
}

TEST(RenoiseImporter, TempoAssumesOneToEightBarsOfFourBeats)
{
    struct Case
    {
        double seconds, bpm;
    };
    // BPM is beats * 60 / seconds. Two bars in 6 s give 8 * 60 / 6 = 80, and eight bars in 20 s
    // give 32 * 60 / 20 = 96. No tempo fits at 0.5 s, where one bar is already 480 BPM, nor at 30
    // s, where eight bars reach only 64; both give 0, as do zero and negative lengths.
    for (const auto& c : {Case{2.0, 120}, Case{0.5, 0}, Case{6.0, 80}, Case{1.5, 160}, Case{20.0, 96},
                          Case{29.0, 1920.0 / 29.0}, Case{30.0, 0}, Case{0.0, 0}, Case{-1.0, 0}})
        EXPECT_DOUBLE_EQ(RenoiseImporter::tempoFromDuration(c.seconds), c.bpm) << c.seconds;
}

TEST(RenoiseImporter, RealInstrumentLoadsItsFlacWithTenMarkers)
{
    const auto file = juce::File(VORLO_CORPUS_DIR).getChildFile("renoise/numbers_all.xrni");
    if (!file.existsAsFile())
        GTEST_SKIP() << "corpus not found at " << file.getFullPathName();

    EXPECT_TRUE(RenoiseImporter::looksLikeInstrument(file));
    const auto r = RenoiseImporter::importFile(file);
    ASSERT_TRUE(r.success) << r.errorText;
    EXPECT_EQ(r.audio.getNumChannels(), 1);
    EXPECT_EQ(r.audio.getNumSamples(), 274523);
    EXPECT_EQ(r.sliceMarkers,
              (std::vector<int>{293, 32114, 57983, 80848, 108942, 135991, 167972, 194572, 224012, 246727}));
    // Fatal, because front() and back() below are undefined on an empty vector.
    ASSERT_EQ(r.sliceStarts.size(), 10u);
    // The first marker is not at frame 0, and its slice is not stretched back to the start: the
    // 293 frames before it belong to no slice.
    EXPECT_DOUBLE_EQ(r.sliceStarts.front(), 293.0 / 274523.0);
    EXPECT_DOUBLE_EQ(r.sliceEnds.back(), 1.0);
    EXPECT_EQ(r.sampleFile, "SampleData/Sample00 (numbers_all).flac");
}

TEST(RenoiseImporter, ProbeRejectsFilesThatAreNotInstruments)
{
    TempDirectory dir;
    // The extension is right but the content is not a zip, so the probe has to look inside the
    // file. A missing file gives false there, while importFile names the full path in its error.
    const auto notZip = dir.file("a.xrni");
    ASSERT_TRUE(notZip.replaceWithText("hello"));
    EXPECT_FALSE(RenoiseImporter::looksLikeInstrument(notZip));
    EXPECT_FALSE(RenoiseImporter::looksLikeInstrument(dir.file("missing.xrni")));
    EXPECT_EQ(RenoiseImporter::importFile(dir.file("missing.xrni")).errorText,
              "File does not exist: " + dir.file("missing.xrni").getFullPathName());
}
