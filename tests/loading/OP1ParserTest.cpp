/*
 * Tests reading slice regions from the JSON that OP-1 kits carry inside an AIFF file. Most tests
 * build a kit in memory with makeOP1Aiff and kitJson, pass it to the parser with a frame count,
 * and compare the resulting slices, which are fractions of that count. Others cover the reasons
 * given for broken metadata, the detection of the marker, and real kits from a corpus folder when
 * there is one.
 */
#include "loading/OP1Parser.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
void putBE32(juce::MemoryOutputStream& out, juce::uint32 v)
{
    // The stream takes a signed int; the cast keeps the bit pattern, so the bytes written are
    // those of the unsigned value.
    out.writeIntBigEndian((int)v);
}

// A 16-bit mono 44.1 kHz AIFF of `frames` frames whose APPL chunk holds "op-1" and the JSON, the
// layout the device writes. padTo grows the file with a trailing chunk.
juce::MemoryBlock makeOP1Aiff(int frames, const juce::String& json, size_t padTo = 0)
{
    juce::MemoryOutputStream body;
    body.write("AIFF", 4);
    body.write("COMM", 4);
    // COMM holds 18 bytes: channels (2), frame count (4), bits per sample (2) and the sample rate
    // (10).
    putBE32(body, 18);
    body.writeShortBigEndian(1);
    putBE32(body, (juce::uint32)frames);
    body.writeShortBigEndian(16);
    // AIFF stores the sample rate as an 80-bit extended float, which C++ has no portable type for,
    // so its ten bytes are spelled out.
    const juce::uint8 rate44100[10] = {0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0};
    body.write(rate44100, 10);

    const auto utf8 = json.toStdString();
    // The size covers the four signature bytes and the JSON, but not the pad byte below: AIFF
    // chunks start at even offsets and the padding is left out of the count.
    const auto applSize = (juce::uint32)(4 + utf8.size());
    body.write("APPL", 4);
    putBE32(body, applSize);
    body.write("op-1", 4);
    body.write(utf8.data(), utf8.size());
    if (applSize & 1)
        body.writeByte(0);

    body.write("SSND", 4);
    // The 8 extra bytes are the offset and block size words written next, both zero; the rest is
    // two bytes a frame.
    putBE32(body, (juce::uint32)(8 + frames * 2));
    putBE32(body, 0);
    putBE32(body, 0);
    for (int i = 0; i < frames; ++i)
        body.writeShortBigEndian((short)((i % 200) * 100 - 10000));

    // The 16 bytes are the FILL chunk's own header and the FORM header added at the end, 8 each,
    // so the finished file is exactly padTo bytes. Being last, the chunk doesn't move the JSON. A
    // file already near or over the size is left as it is.
    if (padTo > body.getDataSize() + 16)
    {
        const auto padSize = (juce::uint32)(padTo - body.getDataSize() - 16);
        body.write("FILL", 4);
        putBE32(body, padSize);
        body.writeRepeatedByte(0, padSize);
    }

    juce::MemoryOutputStream file;
    file.write("FORM", 4);
    // The FORM size counts everything after its own eight bytes, so the body has to be complete
    // before this is written.
    putBE32(file, (juce::uint32)body.getDataSize());
    file << body.getMemoryBlock();
    return file.getMemoryBlock();
}

// starts and ends are JSON array text and go in as they are, as does the name, which therefore
// can't hold an unescaped quote. A drumVersion of 0 leaves the field out altogether.
juce::String kitJson(int drumVersion, const char* starts, const char* ends, const char* name = "kit")
{
    juce::String json = "{";
    if (drumVersion > 0)
        json << "\"drum_version\":" << drumVersion << ",";
    json << "\"type\":\"drum\",\"name\":\"" << name << "\",\"octave\":1,\"start\":" << starts
         << ",\"end\":" << ends << ",\"volume\":[8192,8192]}";
    return json;
}

} // namespace

TEST(OP1Parser, RegionsBecomeSlicesWithTheKitVersionsScale)
{
    struct Case
    {
        const char* name;
        int drumVersion;
        const char* starts;
        const char* ends;
        int frames;
        std::vector<double> wantStarts, wantEnds; // in frames
    };
    // Offsets are applied before clamping: in version 1 the last end is 360350400 / 4058 = 88800,
    // past the 88200 frames, yet 88800 - 800 = 88000 is wanted, not 88200 - 800. An end that falls
    // before its start through the offset drops the region, as with 1000 / 4096. In the last case
    // the second start lies far beyond 1000 frames, so only the first region is left.
    const Case cases[] = {
        // 180341578 / 4058 = 44441 frames: offsets -441 on starts (raised to 0) and -800 on ends.
        {"version 1 divides by 4058",
         1,
         "[0,180341578]",
         "[180341578,360350400]",
         88200,
         {0, 44000},
         {43641, 88000}},
        {"no version keeps the old scale",
         0,
         "[0,180341578]",
         "[180341578,360350400]",
         88200,
         {0, 44000},
         {43641, 88000}},
        // 180633600 / 4096 = 44100 frames exactly; 4058 would put it at 44513.
        {"version 2 divides by 4096",
         2,
         "[0,180633600]",
         "[180633600,361267200]",
         88200,
         {0, 43659},
         {43300, 87400}},
        {"same start twice keeps the first",
         3,
         "[0,0,180633600]",
         "[40960000,180633600,361267200]",
         88200,
         {0, 43659},
         {9200, 87400}},
        {"empty keys and inverted regions are dropped",
         3,
         "[0,0,180633600,180633600]",
         "[0,1000,180633600,361267200]",
         88200,
         {43659},
         {87400}},
        {"an empty first key does not hide the next key with its start",
         3,
         "[0,0]",
         "[0,180633600]",
         88200,
         {0},
         {43300}},
        {"ends past the audio are clamped", 3, "[0]", "[999999999]", 1000, {0}, {1000}},
        {"negative and huge numbers stay in range",
         3,
         "[-5000000, 2147483647]",
         "[4096000, 2147483647]",
         1000,
         {0},
         {200}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the 1000-frame kits are short enough to be padded; 88200 frames already take more
        // than 9000 bytes.
        const auto aiff = makeOP1Aiff(c.frames, kitJson(c.drumVersion, c.starts, c.ends), 9000);
        ASSERT_TRUE(OP1::Parser::hasOP1Marker(aiff.getData(), aiff.getSize()));
        OP1::Parser p;
        ASSERT_TRUE(p.importHeader(aiff.getData(), aiff.getSize(), c.frames)) << p.errorText;
        ASSERT_EQ(p.sliceStarts.size(), c.wantStarts.size());
        for (size_t i = 0; i < c.wantStarts.size(); ++i)
        {
            // The parser returns fractions of the audio, so the wanted frames are divided by the
            // same count that importHeader was given.
            EXPECT_DOUBLE_EQ(p.sliceStarts[i], c.wantStarts[i] / c.frames) << i;
            EXPECT_DOUBLE_EQ(p.sliceEnds[i], c.wantEnds[i] / c.frames) << i;
        }
    }
}

namespace
{
// The kit with a zero byte written just after the first occurrence of `marker`.
juce::MemoryBlock withZeroByteAfter(juce::MemoryBlock kit, const char* marker)
{
    const auto* bytes = static_cast<const char*>(kit.getData());
    // The explicit length keeps the search going past the zero bytes that the AIFF headers
    // contain. The byte is overwritten and not inserted, so the chunk sizes stay right.
    const std::string text(bytes, kit.getSize());
    const auto at = text.find(marker);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        static_cast<char*>(kit.getData())[at + std::strlen(marker)] = 0;
    return kit;
}
} // namespace

TEST(OP1Parser, BrokenMetadataFailsWithItsReason)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* error;
    };
    // These blocks are zero-filled, so they contain no brace except the one placed by hand, and
    // each stops the import at a different step.
    juce::MemoryBlock tiny(40, true);
    juce::MemoryBlock noBrace(6000, true);
    juce::MemoryBlock unclosed(9000, true);
    static_cast<char*>(unclosed.getData())[100] = '{';
    // An object that closes only after byte 8000 is not found.
    const auto lateClose =
        makeOP1Aiff(10, "{\"start\":[0],\"end\":[4096]," + juce::String::repeatedString(" ", 8000) + "}");
    const Case cases[] = {
        {"too small", tiny, "File too small to contain OP1 metadata"},
        {"no JSON", noBrace, "Could not find OP1 JSON start in file"},
        {"unclosed", unclosed, "Could not find OP1 JSON end in file"},
        {"late close", lateClose, "Could not find OP1 JSON end in file"},
        {"bad JSON", makeOP1Aiff(10, "{\"start\":[0],\"end\":}"), "Failed to parse OP1 JSON: "},
        {"no start", makeOP1Aiff(10, "{\"end\":[1,2]}"), "OP1 JSON missing start or end arrays"},
        {"integer longer than any kit's",
         makeOP1Aiff(10, "{\"start\":[99999999999999999999999],\"end\":[1]}"),
         "Failed to parse OP1 JSON: number too long"},
        {"exponent longer than any kit's", makeOP1Aiff(10, "{\"start\":[1e99999999999],\"end\":[1]}"),
         "Failed to parse OP1 JSON: number too long"},
        {"minus sign cut off by a zero byte",
         withZeroByteAfter(makeOP1Aiff(10, "{\"start\":[-  7],\"end\":[1]}"), "[-"),
         "Failed to parse OP1 JSON: sign without a number"},
        {"minus sign before a bracket", makeOP1Aiff(10, "{\"start\":[-],\"end\":[1]}"),
         "Failed to parse OP1 JSON: sign without a number"},
        {"start not an array", makeOP1Aiff(10, "{\"start\":5,\"end\":[1]}"),
         "OP1 JSON missing start or end arrays"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OP1::Parser p;
        EXPECT_FALSE(p.importHeader(c.bytes.getData(), c.bytes.getSize(), 1000));
        // Only the beginning is compared, because a JSON syntax error may be followed by the JSON
        // reader's own wording.
        EXPECT_TRUE(p.errorText.startsWith(c.error)) << p.errorText;
        EXPECT_TRUE(p.sliceStarts.empty());
    }
}

TEST(OP1Parser, JsonFieldsAreKeptAndBracesInNamesDoNotEndTheObject)
{
    // The search for the object's end has to skip string contents: stopping at the first closing
    // brace would cut the JSON inside the name.
    const auto aiff = makeOP1Aiff(88200, kitJson(2, "[0]", "[180633600]", "{beats}"));
    OP1::Parser p;
    ASSERT_TRUE(p.importHeader(aiff.getData(), aiff.getSize(), 88200)) << p.errorText;
    EXPECT_EQ(p.name, "{beats}");
    EXPECT_EQ(p.type, "drum");
    EXPECT_EQ(p.octave, 1);
    EXPECT_EQ(p.drumVersion, 2);
    EXPECT_EQ(p.volume, (std::vector<int>{8192, 8192}));
    EXPECT_EQ(p.totalSamples, 88200);
    EXPECT_EQ(p.sliceStarts.size(), 1u);
}

TEST(OP1Parser, MarkerDetectionNeedsAnAiffNameAndTheSignatureNearTheStart)
{
    TempDirectory dir;
    const auto kit = makeOP1Aiff(100, kitJson(2, "[0]", "[409600]"));
    struct Case
    {
        const char* name;
        bool expected;
    };
    // The same bytes are written under each name, so the extension alone decides, and its case
    // doesn't matter.
    for (const auto& c : {Case{"kit.aif", true}, Case{"KIT.AIFF", true}, Case{"kit.wav", false}})
    {
        const auto f = dir.file(c.name);
        ASSERT_TRUE(f.replaceWithData(kit.getData(), kit.getSize()));
        EXPECT_EQ(OP1::Parser::hasOP1Marker(f), c.expected) << c.name;
    }

    // A signature starting at byte 8100 is too far in to count, and four bytes that are nothing
    // but the signature are too few.
    juce::MemoryBlock late(9000, true);
    std::memcpy(static_cast<char*>(late.getData()) + 8100, "op-1", 4);
    EXPECT_FALSE(OP1::Parser::hasOP1Marker(late.getData(), late.getSize()));
    EXPECT_FALSE(OP1::Parser::hasOP1Marker("op-1", 4));
}

TEST(OP1Parser, RealKitsLoadTheirRegions)
{
    const auto dir = juce::File(VORLO_CORPUS_DIR).getChildFile("op1");
    // The corpus is optional: without the folder the test is reported as skipped, not failed.
    if (!dir.isDirectory())
        GTEST_SKIP() << "corpus not found at " << dir.getFullPathName();

    struct Case
    {
        const char* file;
        int frames;
        std::vector<double> starts, ends; // frames
    };
    // The offsets of -441 and -800 show here too: in the last kit the second start is 88200 - 441
    // = 87759, and in the 2221-frame kit the end is 2200 - 800 = 1400.
    const Case cases[] = {
        // Version 3: x4096. Key 2 starts at the end of the audio and is dropped.
        {"two-slices.aif", 38851, {0, 26019}, {25659, 38169}},
        // Version 2, a 5 KB AIFC kit whose signature sits past byte 100: one region [0, 2200) frames.
        {"short-only.aif", 2221, {0}, {1400}},
        // Version 1, x4058: keys 0-1 are empty, keys 2-14 share region 0, keys 15-23 region 1.
        {"drum-3-16-only.aif", 242550, {0, 87759}, {87399, 241748}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const auto f = dir.getChildFile(c.file);
        ASSERT_TRUE(OP1::Parser::hasOP1Marker(f));
        OP1::Parser p;
        ASSERT_TRUE(p.importFile(f, c.frames)) << p.errorText;
        ASSERT_EQ(p.sliceStarts.size(), c.starts.size());
        for (size_t i = 0; i < c.starts.size(); ++i)
        {
            // Scaling the fraction back to frames can round, hence a tolerance far below one frame
            // instead of equality.
            EXPECT_NEAR(p.sliceStarts[i] * c.frames, c.starts[i], 1e-6);
            EXPECT_NEAR(p.sliceEnds[i] * c.frames, c.ends[i], 1e-6);
        }
    }
}

TEST(OP1Parser, SignsInNamesAndNegativeNumbersStillParse)
{
    OP1::Parser p;
    // The check for a sign without a number must ignore signs inside strings, even next to an
    // escaped quote, and must allow spaces between a sign and its digits: "- 2" reads as -2.
    ASSERT_TRUE(p.parseOP1Json(R"({"name":"a-b \"-\" -","start":[0],"end":[4096],"pitch":[-3, - 2]})"))
        << p.errorText;
    EXPECT_EQ(p.name, "a-b \"-\" -");
    EXPECT_EQ(p.pitch, (std::vector<int>{-3, -2}));
}
