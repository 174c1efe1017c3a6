/*
 * Checks that MPEG audio is recognised from its bytes alone: first the arithmetic of single frame
 * headers, then streams built in memory, and last random data given to the full decoder. The small
 * builders return byte vectors that join() strings together, and sniff() runs the detector over
 * the result. The streams have valid headers over a meaningless payload, so they test how frames
 * chain and not how they decode.
 */
#include "loading/MpegAudioSniffer.h"
#include "loading/AudioFileDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes a frame (418 with padding).
const Bytes mpeg1Layer3Header = {0xff, 0xfb, 0x90, 0x00};
// At 48 kHz the same bitrate gives 144 * 128000 / 48000 = 384 bytes a frame. A stream that mixes
// both headers still has each one exactly where the previous length points, which leaves the
// changed rate as the only break in the chain.
const Bytes mpeg1Layer3At48k = {0xff, 0xfb, 0x94, 0x00};
// Bitrate index 0 is free format: the header is valid but implies no length, and the parser
// reports 0. frames() needs a real length, so the tests join this header with filler by hand.
const Bytes freeFormatHeader = {0xff, 0xfb, 0x00, 0x00};

Bytes frames(int count, const Bytes& header = mpeg1Layer3Header)
{
    MpegAudioSniffer::FrameHeader h;
    EXPECT_TRUE(MpegAudioSniffer::parseHeader(header.data(), h));
    Bytes out;
    for (int i = 0; i < count; ++i)
    {
        // A sync starts with 0xff, so a payload of 0x55 can't be taken for one and the only
        // headers in the stream are those copied in below.
        Bytes frame((size_t)h.lengthBytes, 0x55);
        std::copy(header.begin(), header.end(), frame.begin());
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

Bytes filler(size_t n, juce::uint8 value = 0)
{
    return Bytes(n, value);
}

Bytes randomBytes(size_t n, juce::int64 seed)
{
    juce::Random random(seed);
    Bytes out(n);
    for (auto& b : out)
        b = (juce::uint8)random.nextInt(256);
    return out;
}

Bytes id3Tag(juce::uint32 claimedSize)
{
    // Only the ten-byte tag header is made; the caller appends as much body as it wants, which
    // lets a tag claim more than the file holds.
    Bytes tag = {'I', 'D', '3', 4, 0, 0};
    // ID3 sizes carry seven bits a byte with the top bit clear. 300 becomes 0, 0, 2, 44, since 2 *
    // 128 + 44 = 300.
    for (int shift : {21, 14, 7, 0})
        tag.push_back((juce::uint8)((claimedSize >> shift) & 0x7f));
    return tag;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

bool sniff(const Bytes& bytes)
{
    // The stream reads the caller's bytes in place without a copy, so they must outlive it.
    juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
    // Starting in the middle shows both that the detector looks from the beginning by itself and
    // that it puts the position back.
    in.setPosition((juce::int64)bytes.size() / 2);
    const bool result = MpegAudioSniffer::looksLikeMpegAudio(in);
    EXPECT_EQ(in.getPosition(), (juce::int64)bytes.size() / 2) << "the stream position must be restored";
    return result;
}
} // namespace

TEST(MpegAudioSniffer, FrameLengthsFollowVersionLayerAndPadding)
{
    struct Case
    {
        Bytes header;
        bool valid;
        int version, layer, sampleRate, lengthBytes;
    };
    const Case cases[] = {
        {{0xff, 0xfb, 0x90, 0x00}, true, 1, 3, 44100, 417},
        {{0xff, 0xfb, 0x92, 0x00}, true, 1, 3, 44100, 418}, // padded
        {{0xff, 0xf3, 0x80, 0x00}, true, 2, 3, 22050, 208}, // MPEG-2 layer III halves the factor
        {{0xff, 0xe3, 0x88, 0x00}, true, 25, 3, 8000, 576}, // MPEG-2.5
        {{0xff, 0xfd, 0xa4, 0x00}, true, 1, 2, 48000, 576}, // layer II 192 kbit/s
        {{0xff, 0xff, 0xc4, 0x00}, true, 1, 1, 48000, 384}, // layer I, in slots of four bytes
        {{0xff, 0xfb, 0x00, 0x00}, true, 1, 3, 44100, 0},   // free format
        {{0xff, 0xeb, 0x90, 0x00}, false, 0, 0, 0, 0},      // reserved version
        {{0xff, 0xf9, 0x90, 0x00}, false, 0, 0, 0, 0},      // reserved layer
        {{0xff, 0xfb, 0xf0, 0x00}, false, 0, 0, 0, 0},      // bad bitrate
        {{0xff, 0xfb, 0x9c, 0x00}, false, 0, 0, 0, 0},      // reserved sample rate
        {{0xfe, 0xfb, 0x90, 0x00}, false, 0, 0, 0, 0},      // no sync
    };
    for (const auto& c : cases)
    {
        MpegAudioSniffer::FrameHeader h;
        const bool valid = MpegAudioSniffer::parseHeader(c.header.data(), h);
        SCOPED_TRACE(juce::String::toHexString(c.header.data(), 4).toStdString());
        ASSERT_EQ(valid, c.valid);
        if (!valid)
            continue;
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(h.layer, c.layer);
        EXPECT_EQ(h.sampleRate, c.sampleRate);
        EXPECT_EQ(h.lengthBytes, c.lengthBytes);
    }
}

TEST(MpegAudioSniffer, AcceptsOnlyChainedFramesNearTheStart)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool looksLikeMpeg;
    };
    // Position decides how much proof is needed: one frame is enough at byte 0, but two frames
    // after 100 bytes of junk are not, while four after 1000 are. The overlong tag claims 1048576
    // bytes though its frames start at byte 10, so it is rejected only if the claimed size is
    // honoured.
    const Case cases[] = {
        {"frames from the first byte", frames(5), true},
        {"frames after an ID3 tag", join({id3Tag(300), filler(300), frames(4)}), true},
        {"frames after a little junk", join({filler(1000), frames(4)}), true},
        {"a file of a single frame", frames(1), true},
        {"a short chain that does not start the audio", join({filler(100), frames(2)}), false},
        {"free format where the audio starts", join({freeFormatHeader, filler(600, 0x55)}), true},
        {"frames after more leading junk than allowed",
         join({filler(MpegAudioSniffer::maxLeadingBytes + 10), frames(4)}), false},
        {"one header, then nothing that chains", join({mpeg1Layer3Header, filler(5000)}), false},
        {"frames that change sample rate",
         join({frames(1), frames(1, mpeg1Layer3At48k), frames(1), frames(1, mpeg1Layer3At48k)}), false},
        {"free format after junk", join({filler(10), freeFormatHeader, filler(600, 0x55)}), false},
        {"an ID3 tag longer than the file", join({id3Tag(1 << 20), frames(4)}), false},
        {"a WAV header", join({Bytes{'R', 'I', 'F', 'F'}, filler(4000)}), false},
        {"random bytes", randomBytes(200000, 7), false},
        {"nothing", Bytes{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sniff(c.bytes), c.looksLikeMpeg) << c.what;
}

TEST(MpegAudioSniffer, StrayBytesNeverReachTheMp3Reader)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Fixed seeds give the same bytes on every run, so a failure can be reproduced from the seed
    // printed with it.
    for (juce::int64 seed : {1, 2, 3})
    {
        const auto bytes = randomBytes(100000, seed);
        const auto result = AudioFileDecoder::decodeMemory(formats, bytes.data(), bytes.size());
        EXPECT_FALSE(result.success);
        // The exact text matters: a reader that opened the data and failed later would also give
        // success == false.
        EXPECT_EQ(result.error, "No format can read the data") << "seed " << seed;
    }
}
