/*
 * Decides whether bytes are MPEG audio by following frame lengths: each parsed header says where
 * the next should start, and a chance match seldom chains. looksLikeMpegAudio() steps over a
 * leading tag, loads one window into memory and tries a chain at 0xff bytes near its front.
 * parseHeader() validates and measures one header; framesChainFrom() repeats it and demands that
 * version, layer and sample rate stay the same. The first byte after the tag gets easier terms
 * than later ones.
 */
#include "loading/MpegAudioSniffer.h"

namespace
{
// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index]; index 0 is free format, 15 is reserved.
constexpr int bitrates[2][3][15] = {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
                                    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

constexpr int mpeg1SampleRates[3] = {44100, 48000, 32000};

// Bytes from the stream's start to the end of its tag, or 0 without a usable one; b must hold ten
// bytes.
juce::int64 id3TagLength(const juce::uint8* b)
{
    if (b[0] != 'I' || b[1] != 'D' || b[2] != '3')
        return 0;
    // The tag size is "synchsafe": seven bits per byte.
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80)
        return 0;
    // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, and the ten-byte header makes 267.
    const auto size = ((juce::int64)b[6] << 21) | ((juce::int64)b[7] << 14) | ((juce::int64)b[8] << 7) | b[9];
    const bool hasFooter = (b[5] & 0x10) != 0;
    return 10 + size + (hasFooter ? 10 : 0);
}

bool sameStream(const MpegAudioSniffer::FrameHeader& a, const MpegAudioSniffer::FrameHeader& b)
{
    // Bitrate is left out because it may change between frames in variable-bitrate audio.
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// True when frames chain from `start`: framesToChain of them, or, where the audio must begin, fewer
// that end exactly at the end of the stream (a very short file).
bool framesChainFrom(const juce::uint8* data, size_t size, bool sizeIsEndOfStream, size_t start,
                     bool isStartOfAudio)
{
    MpegAudioSniffer::FrameHeader first;
    if (start + 4 > size || !MpegAudioSniffer::parseHeader(data + start, first))
        return false;
    if (first.lengthBytes == 0)
        return isStartOfAudio; // free format: trusted only where the audio must begin

    size_t pos = start;
    // The first pass parses the header at start again. The last frame's body may run past the
    // window, since only its header is read.
    for (int n = 0; n < MpegAudioSniffer::framesToChain; ++n)
    {
        MpegAudioSniffer::FrameHeader h;
        if (pos + 4 > size || !MpegAudioSniffer::parseHeader(data + pos, h) || !sameStream(h, first) ||
            h.lengthBytes == 0)
            return false;
        pos += (size_t)h.lengthBytes;
        if (pos == size && sizeIsEndOfStream && isStartOfAudio)
            return true;
    }
    return true;
}
} // namespace

bool MpegAudioSniffer::parseHeader(const juce::uint8* b, FrameHeader& h)
{
    if (b[0] != 0xff || (b[1] & 0xe0) != 0xe0)
        return false;
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    // Must precede the lookups: bitrate index 15 and rate index 3 lie past the ends of their
    // tables, and layer bits 0 would make layer 4.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;

    h.version = versionBits == 3 ? 1 : (versionBits == 2 ? 2 : 25);
    h.layer = 4 - layerBits;
    h.sampleRate = mpeg1SampleRates[rateIndex] / (h.version == 1 ? 1 : (h.version == 2 ? 2 : 4));

    const int kbps = bitrates[h.version == 1 ? 0 : 1][h.layer - 1][bitrateIndex];
    const int padding = (b[2] >> 1) & 1;
    // Integer division drops the fraction: MPEG-1 layer 3 at 128 kbit/s and 44100 Hz gives 417
    // bytes, or 418 padded. Layer 1 counts in four-byte slots, so its padding adds four.
    if (kbps == 0)
        h.lengthBytes = 0;
    else if (h.layer == 1)
        h.lengthBytes = (12 * kbps * 1000 / h.sampleRate + padding) * 4;
    else if (h.layer == 3 && h.version != 1)
        h.lengthBytes = 72 * kbps * 1000 / h.sampleRate + padding;
    else
        h.lengthBytes = 144 * kbps * 1000 / h.sampleRate + padding;
    return true;
}

bool MpegAudioSniffer::looksLikeMpegAudio(juce::InputStream& in)
{
    const auto saved = in.getPosition();
    juce::uint8 tagHeader[10] = {};
    juce::int64 audioStart = 0;
    if (in.setPosition(0) && in.read(tagHeader, 10) == 10)
        audioStart = id3TagLength(tagHeader);

    // The leading bytes allowed before the first frame, plus room for a chain of the longest frames.
    constexpr int window = maxLeadingBytes + (framesToChain + 1) * 2884;
    juce::HeapBlock<juce::uint8> data(window);
    int got = 0;
    if (in.setPosition(audioStart))
        got = in.read(data.get(), window);
    in.setPosition(saved);
    if (got <= 0)
        return false;

    const auto size = (size_t)got;
    // A short read is taken as the end of the stream, which lets a file of one or two whole frames
    // pass.
    const bool reachedEnd = got < window;
    const auto lastStart = juce::jmin(size, (size_t)maxLeadingBytes);
    for (size_t pos = 0; pos < lastStart; ++pos)
        if (data[pos] == 0xff && framesChainFrom(data.get(), size, reachedEnd, pos, pos == 0))
            return true;
    return false;
}
