/*
 * Runs a real FilePreloadThread from a test by pumping messages until its callback has filled a
 * list, and makes what the worker reads. Audio goes into a temporary directory, slice entries go
 * into the store under the file's hash, and AIFF kits and zipped instruments come back as memory
 * blocks.
 */
#pragma once

#include "loading/FilePreloadThread.h"
#include "loading/SlicePersistence.h"
#include "support/MessagePump.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

// Running the preload worker in tests, and the files and slice-store entries it reads.
namespace PreloadTestSupport
{
// Runs one worker to completion and returns what it delivered (null if nothing within 10 s).
inline std::shared_ptr<PreloadResult> load(const juce::File& file, int defaultSlices = 16)
{
    // Declared before the worker because the callback appends to it by reference: locals are
    // destroyed in reverse order, so the worker goes first.
    std::vector<std::shared_ptr<PreloadResult>> delivered;
    auto worker = std::make_unique<FilePreloadThread>(
        file, defaultSlices, [&](std::shared_ptr<PreloadResult> r) { delivered.push_back(std::move(r)); },
        42);
    worker->startThread();
    for (int i = 0; i < 1000 && delivered.empty(); ++i)
        pumpMessages(10);
    pumpMessages(30); // room for a second, wrong delivery
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(delivered.size(), 1u) << file.getFullPathName();
    return delivered.empty() ? nullptr : delivered.front();
}

inline void store(const juce::File& audio, const std::vector<float>& positions, const juce::ValueTree& state,
                  const juce::ValueTree& custom = {})
{
    SlicePersistence s;
    // Scheduled with a delay and flushed at once, so a worker started after this call can find the
    // entry.
    s.scheduleSave(SlicePersistence::computeFileHash(audio), positions, state, custom, 1000);
    s.saveImmediately();
}

inline juce::ValueTree tree(const char* type, int numSlices)
{
    juce::ValueTree t(type);
    t.setProperty("numSlices", numSlices, nullptr);
    return t;
}

inline juce::MemoryBlock op1Kit(int frames, const juce::String& json)
{
    // AIFF: FORM/AIFF, COMM, APPL "op-1"+JSON, SSND.
    juce::MemoryOutputStream body;
    body.write("AIFFCOMM", 8);
    // Channels, frames, bits and rate take 2 + 4 + 2 + 10 = 18 bytes.
    body.writeIntBigEndian(18);
    body.writeShortBigEndian(1);
    body.writeIntBigEndian(frames);
    body.writeShortBigEndian(16);
    const juce::uint8 rate[10] = {0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0};
    body.write(rate, 10);
    const auto text = json.toStdString();
    body.write("APPL", 4);
    body.writeIntBigEndian((int)(4 + text.size()));
    body.write("op-1", 4);
    body.write(text.data(), text.size());
    // IFF chunks start on even offsets; the pad byte is written but not counted in the size above.
    if (text.size() & 1)
        body.writeByte(0);
    body.write("SSND", 4);
    // Two four-byte fields precede the samples, so 100 mono frames give 8 + 200 = 208.
    body.writeIntBigEndian(8 + frames * 2);
    body.writeIntBigEndian(0);
    body.writeIntBigEndian(0);
    for (int i = 0; i < frames; ++i)
        body.writeShortBigEndian((short)(i % 300 * 50));
    juce::MemoryOutputStream file;
    file.write("FORM", 4);
    file.writeIntBigEndian((int)body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

inline juce::MemoryBlock renoiseInstrument(const juce::File& flac, const juce::String& markers)
{
    const juce::String xml = "<RenoiseInstrument><Samples><Sample><SliceMarkers>" + markers +
                             "</SliceMarkers></Sample></Samples></RenoiseInstrument>";
    juce::ZipFile::Builder b;
    // The stream copies the text and the builder owns the stream. The FLAC below is read in
    // writeToStream, so it must still exist then.
    b.addEntry(new juce::MemoryInputStream(xml.toRawUTF8(), xml.getNumBytesAsUTF8(), true), 9,
               "Instrument.xml", juce::Time::getCurrentTime());
    b.addFile(flac, 0, "SampleData/Sample00.flac");
    juce::MemoryOutputStream out;
    b.writeToStream(out, nullptr);
    return out.getMemoryBlock();
}

inline juce::String marker(int frame)
{
    return "<SliceMarker><SamplePosition>" + juce::String(frame) + "</SamplePosition></SliceMarker>";
}
} // namespace PreloadTestSupport

class FilePreloadThreadTest : public ::testing::Test
{
protected:
    // Has to come before audioDir, whose initializer calls into it.
    TempStoreDirectories dirs;
    juce::File audioDir = dirs.root().file("audio");
    void SetUp() override { audioDir.createDirectory(); }

    juce::File wav(const char* name, int frames = 88200)
    {
        const auto f = audioDir.getChildFile(name);
        EXPECT_TRUE(TestAudioFile::write(f, TestAudioFile::makeTone(2, frames), 44100.0));
        return f;
    }
};
