/*
 * Pulls one sample and its slice markers out of a zip archive and returns them with the audio
 * decoded. importFile opens a stream for importArchive, which inflates the XML entry, parses one
 * element of it, reads the markers, and only then inflates and decodes the audio entry. In that
 * order an archive without usable markers fails before its audio is touched. Marker frames become
 * fractions last, because that needs the decoded length.
 */
#include "loading/RenoiseImporter.h"

#include "loading/SafeXml.h"

#include <limits>

namespace
{
// Starts from a fresh Result, so success stays false and nothing read before the error reaches the
// caller.
RenoiseImporter::Result failure(const juce::String& why)
{
    RenoiseImporter::Result r;
    r.errorText = why;
    return r;
}

// Matches by suffix, so the entry may sit in a folder; the first match in archive order wins, and
// -1 means none.
int findInstrumentXml(const juce::ZipFile& zip)
{
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto* e = zip.getEntry(i); e != nullptr && e->filename.endsWithIgnoreCase("Instrument.xml"))
            return i;
    return -1;
}

// Takes the first entry in archive order that passes either test: a path containing "SampleData",
// whatever its extension, or a known audio extension. XML is ruled out beforehand, so the
// instrument document cannot be taken for audio. Returns -1 when nothing fits.
int findAudioEntry(const juce::ZipFile& zip)
{
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* e = zip.getEntry(i);
        if (e == nullptr || e->filename.endsWithIgnoreCase(".xml"))
            continue;
        const auto& n = e->filename;
        if (n.containsIgnoreCase("SampleData"))
            return i;
        for (auto* ext : {".wav", ".flac", ".aiff", ".aif", ".ogg", ".mp3"})
            if (n.endsWithIgnoreCase(ext))
                return i;
    }
    return -1;
}

// Kept apart so that importArchive can report each outcome with its own error text.
enum class EntryRead
{
    ok,
    noStream,
    tooLarge,
    stopped
};

// Inflates one entry into memory, giving up as soon as it outgrows maxBytes (a zip bomb or a
// lying size field cannot make it allocate more).
EntryRead readEntry(juce::ZipFile& zip, int index, juce::int64 maxBytes, juce::MemoryBlock& out,
                    const AudioFileDecoder::StopCheck& shouldStop)
{
    // The declared size serves only to refuse early, before a stream is opened; the loop below
    // counts the bytes that really arrive.
    if (const auto* e = zip.getEntry(index); e != nullptr && e->uncompressedSize > maxBytes)
        return EntryRead::tooLarge;
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));
    if (in == nullptr)
        return EntryRead::noStream;

    juce::MemoryOutputStream mo(out, false);
    juce::HeapBlock<char> chunk(65536);
    for (;;)
    {
        // Asked before each chunk, so a stop waits for at most one read of 64 KiB.
        if (shouldStop && shouldStop())
            return EntryRead::stopped;
        const int n = in->read(chunk.get(), 65536);
        if (n <= 0)
            break;
        // Tested before the write, so out never receives more than maxBytes; an entry of exactly
        // that size still passes.
        if ((juce::int64)mo.getDataSize() + n > maxBytes)
            return EntryRead::tooLarge;
        mo.write(chunk.get(), (size_t)n);
    }
    mo.flush();
    // The stream grows its block ahead of the data, so the block is cut to the bytes written.
    out.setSize(mo.getDataSize());
    return EntryRead::ok;
}

// Decimal integer text, saturated to int (hand-written files may hold anything).
int parseInt(const juce::String& text)
{
    auto t = text.trim();
    const bool negative = t.startsWithChar('-');
    if (negative || t.startsWithChar('+'))
        t = t.substring(1);
    // Capping at one above the int maximum keeps v * 10 far from overflow and still lets
    // "-2147483648" come out exactly. "99999999999" stops at 2147483648 and the final clamp makes
    // it 2147483647. Reading ends at the first non-digit, so "12.7" gives 12 and empty text gives
    // 0.
    juce::int64 v = 0;
    for (auto p = t.getCharPointer(); !p.isEmpty() && juce::CharacterFunctions::isDigit(*p); ++p)
        v = juce::jmin(v * 10 + (juce::int64)(*p - '0'), (juce::int64)std::numeric_limits<int>::max() + 1);
    v = negative ? -v : v;
    return (int)juce::jlimit((juce::int64)std::numeric_limits<int>::min(),
                             (juce::int64)std::numeric_limits<int>::max(), v);
}

// A missing child reads as empty text, which parseInt turns into 0, so optional fields need no
// check of their own.
juce::String childText(const juce::XmlElement& parent, const char* name)
{
    const auto* e = parent.getChildByName(name);
    return e != nullptr ? e->getAllSubText() : juce::String();
}
} // namespace

// Looks at the archive's directory without inflating an entry, so true does not promise that
// importFile will succeed.
bool RenoiseImporter::looksLikeInstrument(const juce::File& file)
{
    if (!file.existsAsFile())
        return false;
    juce::ZipFile zip(file);
    return zip.getNumEntries() > 0 && findInstrumentXml(zip) >= 0;
}

RenoiseImporter::Result RenoiseImporter::importFile(const juce::File& file,
                                                    const AudioFileDecoder::StopCheck& shouldStop,
                                                    const Limits& limits)
{
    if (!file.existsAsFile())
        return failure("File does not exist: " + file.getFullPathName());
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return failure("Failed to open as ZIP archive: " + file.getFullPathName());
    return importArchive(in, file.getFullPathName(), shouldStop, limits);
}

RenoiseImporter::Result RenoiseImporter::importArchive(juce::InputStream& zipStream,
                                                       const juce::String& source,
                                                       const AudioFileDecoder::StopCheck& shouldStop,
                                                       const Limits& limits)
{
    // The zip object reads from zipStream whenever an entry is opened, so the stream must outlive
    // it. Bytes that are no archive show up as zero entries.
    juce::ZipFile zip(zipStream);
    if (zip.getNumEntries() == 0)
        return failure("Failed to open as ZIP archive: " + source);

    const int xmlIndex = findInstrumentXml(zip);
    if (xmlIndex < 0)
        return failure("Instrument.xml not found in archive");
    juce::MemoryBlock xmlBytes;
    switch (readEntry(zip, xmlIndex, limits.maxInstrumentXmlBytes, xmlBytes, shouldStop))
    {
        case EntryRead::ok:
            break;
        case EntryRead::noStream:
            return failure("Failed to read Instrument.xml from archive");
        case EntryRead::tooLarge:
            return failure("Instrument.xml is too large");
        case EntryRead::stopped:
            return failure("Stopped");
    }
    const auto text =
        SafeXml::fromUntrustedUtf8(static_cast<const char*>(xmlBytes.getData()), xmlBytes.getSize());
    if (text.isEmpty())
        return failure("Instrument.xml is empty");

    // Only the first <Samples> element is parsed, so the rest of a large document costs nothing.
    int start = text.indexOf("<Samples>");
    // The second search allows for attributes on the tag. It runs second because the bare prefix
    // would also match longer tag names.
    if (start < 0)
        start = text.indexOf("<Samples");
    if (start < 0)
        return failure("Could not find <Samples> section in XML");
    const int end = text.indexOf(start, "</Samples>");
    if (end < 0)
        return failure("Could not find </Samples> end tag in XML");

    // 10 is the length of "</Samples>", so the piece includes its closing tag and parses as a
    // document of its own.
    const auto samples = SafeXml::parse(text.substring(start, end + 10));
    if (samples == nullptr)
        return failure("Failed to parse Samples XML");
    const auto* sample = samples->getChildByName("Sample");
    if (sample == nullptr)
        return failure("No Sample element found in Samples");

    Result r;
    r.sampleName = childText(*sample, "Name");
    r.sampleFile = childText(*sample, "FileName");
    r.loopMode = childText(*sample, "LoopMode");
    r.loopStart = parseInt(childText(*sample, "LoopStart"));
    r.loopEnd = parseInt(childText(*sample, "LoopEnd"));

    const auto* markers = sample->getChildByName("SliceMarkers");
    if (markers == nullptr)
        return failure("No SliceMarkers element found");
    // Markers keep their document order, unsorted, and one without a SamplePosition is skipped.
    for (const auto* m : markers->getChildIterator())
        if (m->getTagName().equalsIgnoreCase("SliceMarker"))
            if (const auto* pos = m->getChildByName("SamplePosition"))
                r.sliceMarkers.push_back(parseInt(pos->getAllSubText()));
    if (r.sliceMarkers.size() < 2)
        return failure("Not enough slice markers (need at least 2, found " +
                       juce::String((int)r.sliceMarkers.size()) + ")");

    const int audioIndex = findAudioEntry(zip);
    if (audioIndex < 0)
        return failure("No audio sample found in archive");
    const auto entryName = zip.getEntry(audioIndex)->filename;
    juce::MemoryBlock audioBytes;
    switch (readEntry(zip, audioIndex, limits.maxAudioEntryBytes, audioBytes, shouldStop))
    {
        case EntryRead::ok:
            break;
        case EntryRead::noStream:
            return failure("Failed to read audio sample from archive");
        case EntryRead::tooLarge:
            return failure("Audio sample is too large: " + entryName);
        case EntryRead::stopped:
            return failure("Stopped");
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto decoded = AudioFileDecoder::decodeMemory(formats, audioBytes.getData(), audioBytes.getSize(),
                                                  shouldStop, limits.audio);
    if (!decoded.success)
        return failure("Failed to decode audio sample: " + entryName);

    r.audio = std::move(decoded.buffer);
    r.sampleRate = decoded.sampleRate;
    // The name of the entry that was decoded replaces the FileName read from the XML.
    r.sampleFile = entryName;

    const auto length = (double)r.audio.getNumSamples();
    // With no frames there is nothing to divide by, so both lists stay empty.
    if (length > 0)
    {
        const auto n = r.sliceMarkers.size();
        // Each slice ends where the next one starts, and the last runs to the end of the audio.
        // Markers 0, 1000 and 3000 in 4000 frames give starts 0, 0.25, 0.75 and ends 0.25, 0.75,
        // 1. The check for two markers above keeps n - 1 in range.
        for (size_t k = 0; k + 1 < n; ++k)
        {
            r.sliceStarts.push_back(r.sliceMarkers[k] / length);
            r.sliceEnds.push_back(r.sliceMarkers[k + 1] / length);
        }
        r.sliceStarts.push_back(r.sliceMarkers[n - 1] / length);
        r.sliceEnds.push_back(1.0);
    }

    r.tempo = tempoFromDuration(length / r.sampleRate);
    r.success = true;
    return r;
}

double RenoiseImporter::tempoFromDuration(double d)
{
    // Written as a negation so that NaN, as from zero frames at a zero rate, is refused as well.
    if (!(d > 0.0 && d < 30.0))
        return 0.0;
    // Four beats in d seconds are 240 / d beats per minute: 2 s gives 120. Anything under 1.2 s
    // would exceed 200 and counts as unknown.
    const double t = 240.0 / d;
    if (t >= 60.0)
        return t <= 200.0 ? t : 0.0;
    // Doubles the beats until the tempo reaches 60: 5 s gives 48 as one bar, so two bars are
    // assumed and the result is 96.
    for (const double beats : {480.0, 960.0})
        if (beats / d >= 60.0)
            return beats / d;
    // Only durations above 16 s and below 30 s get here, so the result lies between 64 and 120.
    return 1920.0 / d;
}
