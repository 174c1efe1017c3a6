/*
 * Checks a store that keeps slice positions and two settings trees in one XML file per audio hash,
 * with writes delayed and merged. Most tests schedule a save, then force it out, pump messages
 * until it falls due or destroy the store, and read the file back through a fresh store so that
 * only what reached the disk counts. Others feed hand-written XML or raw bytes to the reader to
 * pin down what it keeps, zeroes or refuses. The last test covers the content hash that names the
 * files.
 */
#include "loading/SlicePersistence.h"
#include "support/MessagePump.h"
#include "support/TempDirectory.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

namespace
{
juce::ValueTree sampleState(int numSlices)
{
    juce::ValueTree t("SampleState");
    t.setProperty("numSlices", numSlices, nullptr);
    return t;
}

// Two different names of 32 hex digits, the shape of an MD5 in hex. No audio file with these
// hashes exists, because saving and loading take the hash as plain text.
const char* const hashA = "0123456789abcdef0123456789abcdef";
const char* const hashB = "fedcba9876543210fedcba9876543210";
} // namespace

// GoogleTest builds a new fixture for each test, so the directories are set up before the test
// body runs and torn down after it.
class SlicePersistenceTest : public ::testing::Test
{
protected:
    TempStoreDirectories dirs;

    // Reads through a temporary store, so nothing held in memory by the store that saved can
    // satisfy the check. A mismatch in the found flag is reported but does not stop the test, and
    // the caller still gets a state, default-built when nothing was loaded.
    SlicePersistence::SavedState load(const juce::String& hash, bool expectFound = true)
    {
        SlicePersistence::SavedState s;
        EXPECT_EQ(SlicePersistence().loadState(hash, s), expectFound) << hash;
        return s;
    }
};

TEST_F(SlicePersistenceTest, SavedStateRoundTripsThroughTheEnvironmentDirectory)
{
    EXPECT_EQ(SlicePersistence::getSliceDataDirectory(), dirs.sliceDir());
    {
        SlicePersistence store;
        juce::ValueTree onsets("OnsetSettings");
        onsets.setProperty("method", "hfc", nullptr);
        store.scheduleSave(hashA, {0.0f, 0.25f, 0.5f, 1.0f}, sampleState(3), onsets, 1000);
        // Writes without waiting for the 1000 delay given above, and leaves nothing pending. The
        // file checks below can therefore run without pumping messages.
        store.saveImmediately();
        EXPECT_FALSE(store.isSavePending());
    }

    const auto file = dirs.sliceDir().getChildFile(juce::String(hashA) + ".xml");
    ASSERT_TRUE(file.existsAsFile());
    // Pins the text form in the file: comma-separated with six decimals and no spaces. Changing
    // the precision or the separator would show up here even if the round trip still worked.
    EXPECT_TRUE(file.loadFileAsString().contains("0.000000,0.250000,0.500000,1.000000"));

    const auto s = load(hashA);
    EXPECT_EQ(s.slicePositions, (std::vector<float>{0.0f, 0.25f, 0.5f, 1.0f}));
    EXPECT_TRUE(s.parameterState.isEquivalentTo(sampleState(3)));
    EXPECT_EQ(s.customSettings.getProperty("method").toString(), "hfc");
}

TEST_F(SlicePersistenceTest, RequestsForOneFileCoalesceIntoTheLastAfterTheDelay)
{
    SlicePersistence store;
    // Each pass replaces the pending request for the same hash. Only n = 5 should survive, with
    // numSlices 5 and a middle position of 1 / 5 = 0.2.
    for (int n = 1; n <= 5; ++n)
        store.scheduleSave(hashA, {0.0f, 1.0f / (float)n, 1.0f}, sampleState(n), {}, 50);

    const auto file = dirs.sliceDir().getChildFile(juce::String(hashA) + ".xml");
    // No messages have been pumped since the first request, so the delayed write has had no chance
    // to run.
    EXPECT_FALSE(file.exists()) << "written before the debounce delay";

    // Leaves as soon as the save is done and gives up after 100 pumps, so a save that never fires
    // fails the assertion below instead of hanging the test.
    for (int i = 0; i < 100 && store.isSavePending(); ++i)
        pumpMessages(10);
    ASSERT_FALSE(store.isSavePending());
    const auto s = load(hashA);
    EXPECT_EQ(s.parameterState.getProperty("numSlices"), juce::var(5));
    EXPECT_FLOAT_EQ(s.slicePositions[1], 0.2f);
}

// The delay of 5000 is long enough that the timer cannot explain A's file: it must come from the
// request for B, which pushes the older one out first.
TEST_F(SlicePersistenceTest, RequestForAnotherFileWritesThePendingOneFirst)
{
    {
        SlicePersistence store;
        store.scheduleSave(hashA, {0.0f, 0.5f, 1.0f}, sampleState(2), {}, 5000);
        store.scheduleSave(hashB, {0.0f, 0.25f, 1.0f}, sampleState(7), {}, 5000);
        // A's last edit is on disk at once; B waits for its delay.
        EXPECT_EQ(load(hashA).parameterState.getProperty("numSlices"), juce::var(2));
        // The helper's own expectation is the check here: B must not be found while the store is
        // still alive and its delay is running.
        load(hashB, false);
    }
    // Destruction flushes what is still pending.
    EXPECT_EQ(load(hashB).parameterState.getProperty("numSlices"), juce::var(7));
}

TEST_F(SlicePersistenceTest, KeysNotWrittenNowStayInTheFile)
{
    SlicePersistence store;
    juce::ValueTree onsets("OnsetSettings");
    onsets.setProperty("method", "complex", nullptr);
    store.scheduleSave(hashA, {0.0f, 0.5f, 1.0f}, sampleState(2), onsets, 1000);
    store.saveImmediately();
    // Passes two invalid trees, so this save carries positions only. The middle position must
    // change from 0.5 to 0.75 while the parameter and custom trees from the first save survive,
    // which means a save merges into the existing file instead of replacing it.
    store.scheduleSave(hashA, {0.0f, 0.75f, 1.0f}, {}, {}, 1000);
    store.saveImmediately();

    const auto s = load(hashA);
    EXPECT_FLOAT_EQ(s.slicePositions[1], 0.75f);
    EXPECT_EQ(s.parameterState.getProperty("numSlices"), juce::var(2));
    EXPECT_EQ(s.customSettings.getProperty("method").toString(), "complex");
}

// Each row is a whole file body with the outcome expected of it. The two flags show that the parts
// load independently: one bad part leaves its own field alone and does not stop the others.
TEST_F(SlicePersistenceTest, SliceFileReaderTakesWhatItCanAndSkipsTheRest)
{
    struct Case
    {
        const char* name;
        const char* xml;
        bool found;
        std::vector<float> positions; // {-1} marks "left as they were"
        bool hasParameters, hasCustom;
    };
    // Some results worth knowing: a lone position does not count as a slice list, so 0.5 leaves
    // the old positions in place. In the exponent row 1e-9999999999 and 1e99999999999 both read as
    // 0, and 2.5E+1 reads as 25. The empty token between two commas also reads as 0, so
    // "0.1,abc,,1" still yields four positions.
    const Case cases[] = {
        {"single position, valid tree",
         "<PROPERTIES><VALUE name=\"slicePositions\" val=\"0.5\"/>"
         "<VALUE name=\"parameterState\"><SampleState numSlices=\"4\"/></VALUE></PROPERTIES>",
         true,
         {-1.0f},
         true,
         false},
        {"huge exponents and numbers stay finite",
         "<PROPERTIES><VALUE name=\"slicePositions\" "
         "val=\"1e-9999999999,2.5E+1,1e99999999999\"/></PROPERTIES>",
         true,
         {0.0f, 25.0f, 0.0f},
         false,
         false},
        {"padded tokens are trimmed before they are read",
         "<PROPERTIES><VALUE name=\"slicePositions\" val=\" .25, 0.5 ,1\"/></PROPERTIES>",
         true,
         {0.25f, 0.5f, 1.0f},
         false,
         false},
        {"tokens that are not numbers read as 0",
         "<PROPERTIES><VALUE name=\"slicePositions\" val=\"0.1,abc,,1\"/></PROPERTIES>",
         true,
         {0.1f, 0.0f, 0.0f, 1.0f},
         false,
         false},
        {"malformed parameter XML is skipped, custom settings still load",
         "<PROPERTIES><VALUE name=\"parameterState\" val=\"not xml\"/>"
         "<VALUE name=\"customSettings\"><OnsetSettings method=\"hfc\"/></VALUE></PROPERTIES>",
         true,
         {-1.0f},
         false,
         true},
        {"keys are case-sensitive",
         "<PROPERTIES><VALUE name=\"SLICEPOSITIONS\" val=\"0,1\"/></PROPERTIES>",
         false,
         {-1.0f},
         false,
         false},
        {"other root",
         "<SLICES><VALUE name=\"slicePositions\" val=\"0,1\"/></SLICES>",
         false,
         {-1.0f},
         false,
         false},
        {"not XML", "0,0.5,1", false, {-1.0f}, false, false},
        // JUCE's parser never returns on a processing instruction followed by text inside an element.
        {"processing instruction inside the document",
         "<PROPERTIES><?a?>x<VALUE name=\"slicePositions\" val=\"0,1\"/></PROPERTIES>",
         false,
         {-1.0f},
         false,
         false},
        {"processing instruction inside a stored tree",
         "<PROPERTIES><VALUE name=\"parameterState\" val=\"&lt;S&gt;&lt;?a?&gt;x&lt;/S&gt;\"/></PROPERTIES>",
         false,
         {-1.0f},
         false,
         false},
        {"empty", "", false, {-1.0f}, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = dirs.sliceDir().getChildFile(juce::String(hashA) + ".xml");
        // All rows share one file name and the text is appended, so without this the previous
        // row's XML would stay in front of the new one.
        file.deleteFile();
        ASSERT_TRUE(file.create().wasOk());
        ASSERT_TRUE(file.appendText(c.xml));
        SlicePersistence::SavedState s;
        // A marker no row's XML contains. If it is still there after the load, the reader did not
        // touch the positions.
        s.slicePositions = {-1.0f};
        EXPECT_EQ(SlicePersistence().loadState(hashA, s), c.found);
        EXPECT_EQ(s.slicePositions, c.positions);
        EXPECT_EQ(s.parameterState.isValid(), c.hasParameters);
        EXPECT_EQ(s.customSettings.isValid(), c.hasCustom);
    }
}

TEST_F(SlicePersistenceTest, MalformedTextNeverReachesTheParserUnguarded)
{
    // Found by fuzzing, seen in ASan: a multi-byte lead at the very end made JUCE's UTF-8 reader run
    // past the buffer, and so did text ending in an unfinished character reference.
    const char utf8[] = "<PROPERTIES><VALUE name=\"slicePositions\" val=\"0,1\"/></PROPERTIES>\xfc";
    SlicePersistence::SavedState s;
    // The length leaves out the terminating zero, so the stray lead byte is the last byte the
    // parser may read. The document before it is complete and must still load.
    EXPECT_TRUE(SlicePersistence::parseSliceFile(utf8, sizeof(utf8) - 1, s));
    EXPECT_EQ(s.slicePositions, (std::vector<float>{0.0f, 1.0f}));

    const char reference[] = "<PROPERTIES><VALUE name=\"slicePositions\" val=\"0,1\"/>&#x1";
    SlicePersistence::SavedState r;
    // Here the root element is never closed and the text stops inside a character reference, so
    // the whole text is refused.
    EXPECT_FALSE(SlicePersistence::parseSliceFile(reference, sizeof(reference) - 1, r));
}

// Two files with equal bytes but different folders, names and extensions must hash alike, so
// slices follow a file that is moved or renamed.
TEST_F(SlicePersistenceTest, HashIsTheContentMd5WhereverTheFileLives)
{
    const auto a = dirs.root().file("one/break.wav");
    const auto b = dirs.root().file("two/renamed.aif");
    a.create();
    b.create();
    ASSERT_TRUE(a.replaceWithText("abc"));
    ASSERT_TRUE(b.replaceWithText("abc"));

    // This is the well-known MD5 of the three bytes "abc", so the check does not depend on the
    // library's own MD5 code.
    EXPECT_EQ(SlicePersistence::computeFileHash(a), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(SlicePersistence::computeFileHash(b), SlicePersistence::computeFileHash(a));
    EXPECT_EQ(SlicePersistence::computeFileHash(dirs.root().file("missing.wav")), "");
    EXPECT_EQ(SlicePersistence::computeFileHash(dirs.root().path()), "");
    // The callback asks to stop by returning true, and a stopped hash gives no digest at all, not
    // one of the part read so far.
    EXPECT_EQ(SlicePersistence::computeFileHash(a, [] { return true; }), "");

    // Larger than one read buffer, to cover the buffered path.
    juce::MemoryBlock big(300000);
    // Fills the block with a pattern that wraps at 256, for example i = 37 gives 259, stored as 3.
    // Neighbouring bytes differ, so a chunk read twice or skipped is likely to change the digest.
    for (size_t i = 0; i < big.getSize(); ++i)
        big[i] = (char)(i * 7);
    ASSERT_TRUE(a.replaceWithData(big.getData(), big.getSize()));
    EXPECT_EQ(SlicePersistence::computeFileHash(a), juce::MD5(big).toHexString());

    SlicePersistence::SavedState s;
    EXPECT_FALSE(SlicePersistence().loadState("", s));
}
