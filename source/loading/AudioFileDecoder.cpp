#include "loading/AudioFileDecoder.h"

#include "loading/MpegAudioSniffer.h"
#include "loading/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
bool isUncompressedPcm(const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == juce::WavAudioFormat().getFormatName() ||
           reader.getFormatName() == juce::AiffAudioFormat().getFormatName();
}

bool isLax(const juce::AudioFormat& format)
{
    return format.getFormatName() == juce::MP3AudioFormat().getFormatName();
}

// The MP3 reader only gets streams that hold MPEG frames; it would take stray bytes for audio.
std::unique_ptr<juce::AudioFormatReader> createReader(juce::AudioFormat& format,
                                                      std::unique_ptr<juce::InputStream> stream)
{
    if (isLax(format) && !MpegAudioSniffer::looksLikeMpegAudio(*stream))
        return nullptr;
    return std::unique_ptr<juce::AudioFormatReader>(format.createReaderFor(stream.release(), true));
}

AudioFileDecoder::Result failure(const juce::String& why)
{
    AudioFileDecoder::Result r;
    r.error = why;
    return r;
}

// Byte offset of the first sample in a RIFF/RF64 or AIFF/AIFC stream, or 0 when it cannot be found.
// Only chunk headers are read; the stream position is restored.
juce::int64 pcmDataOffset(juce::InputStream& in)
{
    const auto saved = in.getPosition();
    juce::int64 offset = 0;
    char magic[4] = {};
    if (in.setPosition(0) && in.read(magic, 4) == 4)
    {
        const bool riff = std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RF64", 4) == 0;
        const bool form = std::memcmp(magic, "FORM", 4) == 0;
        const auto total = in.getTotalLength();
        juce::int64 pos = 12;
        for (int guard = 0; (riff || form) && guard < 256 && pos + 8 <= total; ++guard)
        {
            char id[4] = {};
            if (!in.setPosition(pos) || in.read(id, 4) != 4)
                break;
            const auto size = (juce::int64)(juce::uint32)(riff ? in.readInt() : in.readIntBigEndian());
            if (riff && std::memcmp(id, "data", 4) == 0)
            {
                offset = pos + 8;
                break;
            }
            if (form && std::memcmp(id, "SSND", 4) == 0)
            {
                offset = pos + 16; // SSND carries an offset and a block size before its samples
                break;
            }
            pos += 8 + size + (size & 1);
        }
    }
    in.setPosition(saved);
    return offset;
}

// Index one past the last non-zero sample of any channel in [start, end), or start if all are zero.
int endOfSignal(const juce::AudioBuffer<float>& b, int start, int end)
{
    for (int i = end; --i >= start;)
        for (int c = 0; c < b.getNumChannels(); ++c)
            if (b.getSample(c, i) != 0.0f)
                return i + 1;
    return start;
}
} // namespace

juce::int64 AudioFileDecoder::plausibleFrameCount(const juce::AudioFormatReader& reader,
                                                  juce::int64 sourceBytes, const Limits& limits)
{
    const auto channels = (juce::int64)reader.numChannels;
    if (channels <= 0 || channels > limits.maxChannels || sourceBytes <= 0)
        return -1;

    auto frames = reader.lengthInSamples;
    if (frames <= 0)
        return -1;

    if (isUncompressedPcm(reader))
    {
        // Raw samples cannot outnumber the bytes that hold them: a truncated file or a lying
        // data-chunk size is cut down to what is really there.
        auto dataBytes = sourceBytes;
        if (reader.input != nullptr)
            dataBytes -= pcmDataOffset(*reader.input);
        const auto bytesPerFrame = channels * juce::jmax(1, (int)reader.bitsPerSample / 8);
        frames = juce::jmin(frames, dataBytes / bytesPerFrame);
    }
    else if (frames > sourceBytes * limits.maxSamplesPerCompressedByte / channels)
    {
        return -1;
    }

    if (frames <= 0 || frames > std::numeric_limits<int>::max() || frames * channels > limits.maxTotalSamples)
        return -1;
    return frames;
}

AudioFileDecoder::Result AudioFileDecoder::decodeReader(juce::AudioFormatReader& reader,
                                                        juce::int64 sourceBytes, const StopCheck& shouldStop,
                                                        const Limits& limits)
{
    if (!std::isfinite(reader.sampleRate) || reader.sampleRate <= 0.0 || reader.sampleRate > 10.0e6)
        return failure("Unusable sample rate");

    const auto frames = plausibleFrameCount(reader, sourceBytes, limits);
    if (frames <= 0)
        return failure("Implausible length or channel count");

    Result r;
    r.formatName = reader.getFormatName();
    r.sampleRate = reader.sampleRate;
    try
    {
        r.buffer.setSize((int)reader.numChannels, (int)frames);
    }
    catch (const std::bad_alloc&)
    {
        return failure("Out of memory");
    }

    const auto chunk = juce::jmax(1, limits.chunkFrames);
    for (juce::int64 pos = 0; pos < frames; pos += chunk)
    {
        if (shouldStop && shouldStop())
            return failure("Stopped");
        const auto n = (int)juce::jmin((juce::int64)chunk, frames - pos);
        if (!reader.read(&r.buffer, (int)pos, n, pos, true, true))
        {
            // Readers zero-fill what they could not decode. A truncated stream keeps the head it
            // had; one that breaks down within its first quarter is taken for something else
            // (the MP3 reader syncs on stray bytes of any file).
            const auto kept = endOfSignal(r.buffer, (int)pos, (int)pos + n);
            if (kept <= 0 || kept < frames / 4)
                return failure("Read error");
            r.buffer.setSize(r.buffer.getNumChannels(), kept, true, false, true);
            break;
        }
    }

    r.success = true;
    return r;
}

AudioFileDecoder::Result AudioFileDecoder::decodeFile(juce::AudioFormatManager& formats,
                                                      const juce::File& file, const StopCheck& shouldStop,
                                                      const Limits& limits)
{
    if (!isRegularFile(file))
        return failure("Not a regular file: " + file.getFullPathName());

    // Formats that claim the extension go first, the rest follow for content behind a wrong
    // extension; MP3 always comes last because its reader accepts almost any bytes.
    juce::Array<juce::AudioFormat*> order;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (formats.getKnownFormat(i)->canHandleFile(file))
            order.add(formats.getKnownFormat(i));
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        order.addIfNotAlreadyThere(formats.getKnownFormat(i));
    std::stable_partition(order.begin(), order.end(), [](juce::AudioFormat* f) { return !isLax(*f); });

    Result last = failure("No format can read: " + file.getFullPathName());
    for (auto* format : order)
    {
        auto stream = file.createInputStream();
        if (stream == nullptr)
            return failure("Cannot open: " + file.getFullPathName());
        auto reader = createReader(*format, std::move(stream));
        if (reader == nullptr)
            continue;
        last = decodeReader(*reader, file.getSize(), shouldStop, limits);
        if (last.success || (shouldStop && shouldStop()))
            return last;
    }
    return last;
}

AudioFileDecoder::Result AudioFileDecoder::decodeMemory(juce::AudioFormatManager& formats, const void* data,
                                                        size_t numBytes, const StopCheck& shouldStop,
                                                        const Limits& limits)
{
    if (data == nullptr || numBytes == 0)
        return failure("No data");

    Result last = failure("No format can read the data");
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        // A reader that accepts the stream owns it, so every try gets its own view of the bytes.
        auto reader = createReader(*formats.getKnownFormat(i),
                                   std::make_unique<juce::MemoryInputStream>(data, numBytes, false));
        if (reader == nullptr)
            continue;
        last = decodeReader(*reader, (juce::int64)numBytes, shouldStop, limits);
        if (last.success || (shouldStop && shouldStop()))
            return last;
    }
    return last;
}
