/*
 * Puts AudioFileDecoder through corpus files, tones written on the spot, files with patched
 * headers and paths that are not regular files. Good input must come back with its true channels,
 * frames and rate. The failure cases look for success being false and, apart from the channel and
 * sample limits, also for a buffer without frames, so no partial audio passes for a result. The
 * tests share one format manager; those that need the corpus skip themselves when its folder is
 * absent, and the others work in a temporary directory.
 */
#include "loading/AudioFileDecoder.h"
#include "support/NamedPipe.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
// One manager serves the whole run. The count check keeps later calls from registering the basic
// formats again, which would list each of them twice.
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager fm;
    if (fm.getNumKnownFormats() == 0)
        fm.registerBasicFormats();
    return fm;
}

juce::File corpus(const char* relative)
{
    return juce::File(VORLO_CORPUS_DIR).getChildFile(relative);
}

// Overwrites bytes in place by reading the whole file, changing it in memory and writing it back,
// so the length stays the same. A failed ASSERT in here marks the test as failed but only leaves
// this helper; the calling test goes on.
void patchBytes(const juce::File& f, size_t offset, std::initializer_list<juce::uint8> bytes)
{
    juce::MemoryBlock data;
    ASSERT_TRUE(f.loadFileAsData(data));
    ASSERT_LE(offset + bytes.size(), data.getSize());
    size_t i = offset;
    for (auto b : bytes)
        data[i++] = (char)b;
    ASSERT_TRUE(f.replaceWithData(data.getData(), data.getSize()));
}
} // namespace

TEST(AudioFileDecoder, CorpusFilesLoadWithTheirTrueShapeOrFailCleanly)
{
    if (!juce::File(VORLO_CORPUS_DIR).isDirectory())
        GTEST_SKIP() << "corpus not found at " << VORLO_CORPUS_DIR;

    struct Case
    {
        // For a file that must not load, the shape columns are just filler: the loop checks that
        // the buffer is empty and moves on.
        const char* file;
        bool loads;
        int channels, frames;
        double rate;
    };
    const Case cases[] = {
        {"loops/amen_170bpm.wav", true, 2, 124518, 44100},
        {"loops/amen_170bpm_24bit.wav", true, 2, 124518, 44100},
        {"loops/amen_170bpm.aiff", true, 2, 124518, 44100},
        {"loops/amen_170bpm.flac", true, 2, 124518, 44100},
        {"loops/amen_170bpm.ogg", true, 2, 124518, 44100},
        {"loops/loop 92.5 BPM.flac", true, 2, 114422, 44100},
        {"loops/rockbreak_120BPM_4bars_24bit.wav", true, 2, 352800, 44100},
        {"loops/break-128.aiff", true, 2, 165375, 44100},
        {"edge/amen_170bpm_mono.wav", true, 1, 124518, 44100},
        {"edge/amen_170bpm_float32.wav", true, 2, 124518, 44100},
        {"edge/amen_170bpm_96k_24bit.wav", true, 2, 271060, 96000},
        {"edge/short_30ms_snare.wav", true, 1, 1323, 44100},
        {"edge/one_frame.wav", true, 1, 1, 44100},
        // Content behind the wrong extension is found by the format that really reads it.
        {"edge/actually_flac.wav", true, 2, 15567, 44100},
        {"edge/actually_aiff.wav", true, 2, 15567, 44100},
        {"edge/actually_wav.flac", true, 2, 15567, 44100},
        {"edge/actually_ogg.mp3", true, 2, 15567, 44100},
        // A data chunk claiming 2 GB holds only the frames really in the file.
        {"edge/corrupt_data_size_huge.wav", true, 2, 15567, 44100},
        // Truncated PCM keeps whole frames present: (298869 - 44) / 4.
        {"edge/truncated_60pct.wav", true, 2, 74706, 44100},
        {"edge/empty_0frames.wav", false, 0, 0, 0},
        {"edge/empty_0frames.aiff", false, 0, 0, 0},
        {"edge/zero_bytes.wav", false, 0, 0, 0},
        {"edge/truncated_in_header.wav", false, 0, 0, 0},
        {"edge/corrupt_magic.wav", false, 0, 0, 0},
        {"edge/corrupt_fmt_zero_channels.wav", false, 0, 0, 0},
        {"edge/garbage_random_bytes.wav", false, 0, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const auto r = AudioFileDecoder::decodeFile(formats(), corpus(c.file));
        ASSERT_EQ(r.success, c.loads) << r.error;
        if (!c.loads)
        {
            EXPECT_EQ(r.buffer.getNumSamples(), 0);
            continue;
        }
        EXPECT_EQ(r.buffer.getNumChannels(), c.channels);
        EXPECT_EQ(r.buffer.getNumSamples(), c.frames);
        EXPECT_EQ(r.sampleRate, c.rate);
        // Content that decoded to pure silence would have the right shape and still be wrong,
        // hence the level check. The one-frame file is left out because a lone sample may be zero.
        if (c.frames > 1)
        {
            EXPECT_GT(r.buffer.getMagnitude(0, r.buffer.getNumSamples()), 0.0f);
        }
    }
}

TEST(AudioFileDecoder, TruncatedCompressedFilesKeepTheirDecodableHead)
{
    if (!juce::File(VORLO_CORPUS_DIR).isDirectory())
        GTEST_SKIP() << "corpus not found at " << VORLO_CORPUS_DIR;

    for (auto* name : {"edge/truncated_60pct.mp3", "edge/truncated_60pct.flac"})
    {
        SCOPED_TRACE(name);
        const auto r = AudioFileDecoder::decodeFile(formats(), corpus(name));
        ASSERT_TRUE(r.success) << r.error;
        EXPECT_EQ(r.buffer.getNumChannels(), 2);
        // At least the 60 % that is there, never more than the whole loop (plus MP3 padding).
        EXPECT_GE(r.buffer.getNumSamples(), 124518 * 6 / 10 - 2048);
        // The lower bound works out at 74710 - 2048 = 72662 frames. The upper one is 110 whole MP3
        // frames of 1152 samples, a little above the 124518 frames of the loop.
        EXPECT_LE(r.buffer.getNumSamples(), 126720);
        // Looks at the first half only, where the sound must really be decoded; a buffer of the
        // right size filled with zeros fails here.
        EXPECT_GT(r.buffer.getMagnitude(0, r.buffer.getNumSamples() / 2), 0.1f);
    }
}

TEST(AudioFileDecoder, RoundTripsEveryWritableFormatFromFileAndMemory)
{
    TempDirectory dir;
    const auto tone = TestAudioFile::makeTone(2, 5000);
    for (auto* name : {"t.wav", "t.aiff", "t.flac"})
    {
        SCOPED_TRACE(name);
        const auto f = dir.file(name);
        // At 24 bits one step is about 0.00000012, far below the tolerance used further down, so
        // the comparison does not trip over quantisation.
        ASSERT_TRUE(TestAudioFile::write(f, tone, 48000.0, 24));

        juce::MemoryBlock bytes;
        ASSERT_TRUE(f.loadFileAsData(bytes));
        // Both ways in get the same checks, so a difference between reading from disk and from
        // memory shows up as a failure of one of them.
        for (const auto& r : {AudioFileDecoder::decodeFile(formats(), f),
                              AudioFileDecoder::decodeMemory(formats(), bytes.getData(), bytes.getSize())})
        {
            ASSERT_TRUE(r.success) << r.error;
            EXPECT_EQ(r.sampleRate, 48000.0);
            ASSERT_EQ(r.buffer.getNumSamples(), 5000);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 5000; i += 97)
                    EXPECT_NEAR(r.buffer.getSample(c, i), tone.getSample(c, i), 1.0e-5);
        }
    }
}

// The two lies end differently. The WAV still loads, cut down to the 4000 frames that are there,
// while the FLAC is refused as a whole because its claim is beyond what its size allows.
TEST(AudioFileDecoder, LyingHeadersNeverSizeABufferBeyondTheFile)
{
    TempDirectory dir;
    const auto tone = TestAudioFile::makeTone(2, 4000);

    // WAV whose data chunk (size at byte 40) claims 0xFFFFFFF0 bytes.
    const auto wav = dir.file("liar.wav");
    ASSERT_TRUE(TestAudioFile::write(wav, tone, 44100.0));
    // WAV sizes are little-endian, so the lowest byte comes first.
    patchBytes(wav, 40, {0xf0, 0xff, 0xff, 0xff});
    auto r = AudioFileDecoder::decodeFile(formats(), wav);
    ASSERT_TRUE(r.success) << r.error;
    EXPECT_EQ(r.buffer.getNumSamples(), 4000);

    // FLAC whose STREAMINFO claims 2^36 - 1 frames: far more than its bytes can expand to.
    const auto flac = dir.file("liar.flac");
    ASSERT_TRUE(TestAudioFile::write(flac, tone, 44100.0));
    juce::MemoryBlock data;
    ASSERT_TRUE(flac.loadFileAsData(data));
    auto* p = static_cast<juce::uint8*>(data.getData());
    // The high nibble of this byte belongs to the sample depth and must survive, which is why the
    // bits are or-ed in rather than the byte being replaced.
    p[21] |= 0x0f; // low nibble of byte 21 and bytes 22..25 hold the 36-bit frame count
    for (int i = 22; i < 26; ++i)
        p[i] = 0xff;
    ASSERT_TRUE(flac.replaceWithData(data.getData(), data.getSize()));

    // The reader takes over the released stream, and the true makes createReaderFor delete it if
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader(
        juce::FlacAudioFormat().createReaderFor(flac.createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    // Proves that JUCE itself believes the patched count, so the refusal that follows comes from
    // the decoder's own check. A negative plausibleFrameCount is its way of saying no.
    ASSERT_GT(reader->lengthInSamples, 1'000'000'000);
    EXPECT_LT(AudioFileDecoder::plausibleFrameCount(*reader, flac.getSize(), {}), 0);
    r = AudioFileDecoder::decodeFile(formats(), flac);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.buffer.getNumSamples(), 0);
}

// The counterpart of the lying FLAC: 2646000 silent frames shrink to very few bytes per frame, so
// a plausibility check that is too strict would throw away a genuine file.
TEST(AudioFileDecoder, LongSilenceInFlacIsNotMistakenForALyingHeader)
{
    TempDirectory dir;
    juce::AudioBuffer<float> silence(2, 44100 * 60);
    silence.clear();
    const auto f = dir.file("silence.flac");
    ASSERT_TRUE(TestAudioFile::write(f, silence, 44100.0));
    const auto r = AudioFileDecoder::decodeFile(formats(), f);
    ASSERT_TRUE(r.success) << r.error << " (" << f.getSize() << " bytes)";
    EXPECT_EQ(r.buffer.getNumSamples(), 44100 * 60);
}

TEST(AudioFileDecoder, StopCheckAbandonsDecodingBetweenChunks)
{
    TempDirectory dir;
    const auto f = dir.file("long.wav");
    ASSERT_TRUE(TestAudioFile::write(f, TestAudioFile::makeTone(1, 200000), 44100.0));

    AudioDecodeLimits limits;
    // 200000 frames in chunks of 1000 make 200 chunks. The check asks to stop from its fourth call
    // on, so a count below 10 shows that decoding ended soon after the first yes.
    limits.chunkFrames = 1000;
    int calls = 0;
    const auto r = AudioFileDecoder::decodeFile(
        formats(), f, [&] { return ++calls > 3; }, limits);
    EXPECT_FALSE(r.success);
    EXPECT_LT(calls, 10); // of 200 chunks
    // The chunks decoded before the stop must not be handed out.
    EXPECT_EQ(r.buffer.getNumSamples(), 0);
}

TEST(AudioFileDecoder, LimitsRejectTooManyChannelsOrSamples)
{
    TempDirectory dir;
    const auto f = dir.file("four.wav");
    ASSERT_TRUE(TestAudioFile::write(f, TestAudioFile::makeTone(4, 1000), 44100.0));

    AudioDecodeLimits fewChannels;
    fewChannels.maxChannels = 2;
    EXPECT_FALSE(AudioFileDecoder::decodeFile(formats(), f, {}, fewChannels).success);

    AudioDecodeLimits fewSamples;
    // Four channels of 1000 frames are 4000 samples, one more than allowed. A limit that counted
    // frames would let this file through.
    fewSamples.maxTotalSamples = 3999;
    EXPECT_FALSE(AudioFileDecoder::decodeFile(formats(), f, {}, fewSamples).success);

    // The same file loads under the default limits, so the refusals above come from the limits and
    // not from the file.
    const auto r = AudioFileDecoder::decodeFile(formats(), f);
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.buffer.getNumChannels(), 4);
}

// Opening a FIFO without a writer blocks, and reading the zero device never ends, so each decode
// runs on its own thread and gets three seconds.
TEST(AudioFileDecoder, RefusesNonRegularFilesWithoutOpeningThem)
{
    TempDirectory dir;
    const NamedPipe pipe(dir.file("pipe.wav"));
    ASSERT_TRUE(pipe.wasCreated());
    const auto device = dir.file("device.wav");
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(device, true));

    for (const auto& f : {pipe.path(), device})
    {
        SCOPED_TRACE(f.getFileName());
        auto decoding =
            std::async(std::launch::async, [&] { return AudioFileDecoder::decodeFile(formats(), f); });
        if (decoding.wait_for(std::chrono::seconds(3)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the decoder is stuck opening it";
            // The future of std::async waits for its task when destroyed, so a stuck reader has to
            // be let go first or the test run itself would hang here.
            ASSERT_TRUE(pipe.releaseReadersUntil(
                [&] { return decoding.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                10000));
        }
        const auto r = decoding.get();
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.buffer.getNumSamples(), 0);
    }
}
