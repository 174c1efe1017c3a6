/*
 * Checks what a FilePreloadThread delivers for a file and when it must deliver nothing. A result
 * carries the audio, tempo, content hash, slice positions and a parameter tree. Slices stored
 * earlier win over markers that an OP-1 kit or Renoise instrument brings, and a plain file with
 * neither is cut evenly. Results reach the callback through the message loop, so the tests about
 * delivery pump messages and count the calls. The corpus tests repeat the main checks on real
 * files and skip themselves when the folder is absent.
 */
#include "engine/SliceMap.h"
#include "loading/PreloadTestSupport.h"
#include "support/NamedPipe.h"

using namespace PreloadTestSupport;

TEST_F(FilePreloadThreadTest, PlainFileGetsEvenSlicesTempoAndHash)
{
    struct Case
    {
        const char* name;
        int frames, defaultSlices;
        size_t positions;
        double bpm;
    };
    // The first file also lasts 2 s, which alone would suggest 120, so its 140 shows that the name
    // goes before the duration. Zero and negative slice counts become one slice, which is two
    // positions; 100000 is cut to 4096 slices, which is 4097 positions.
    const Case cases[] = {
        {"loop_bpm140.wav", 88200, 16, 17, 140}, // name first
        {"loop.wav", 88200, 16, 17, 120},        // 2 s: duration guess
        {"one.wav", 88200, 0, 2, 120},           // at least one slice
        {"neg.wav", 88200, -3, 2, 120},          {"many.wav", 88200, 100000, 4097, 120}, // capped
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto f = wav(c.name, c.frames);
        const auto r = load(f, c.defaultSlices);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->success);
        EXPECT_EQ(r->buffer.getNumSamples(), c.frames);
        EXPECT_EQ(r->buffer.getNumChannels(), 2);
        EXPECT_EQ(r->detectedBPM, c.bpm);
        EXPECT_EQ(r->fileHash, SlicePersistence::computeFileHash(f));
        EXPECT_EQ(r->fileHash.length(), 32);
        EXPECT_EQ(r->file, f);
        // The request id has to come back unchanged, as it ties a result to the load that asked
        // for it.
        EXPECT_EQ(r->requestId, 42);
        ASSERT_EQ(r->slicePositions.size(), c.positions);
        EXPECT_EQ(r->slicePositions.front(), 0.0f);
        EXPECT_EQ(r->slicePositions.back(), 1.0f);
        if (c.positions == 17)
        {
            // One sixteenth is exact in a float, so plain equality is fine.
            EXPECT_EQ(r->slicePositions[1], 0.0625f);
        }
        // Without stored or imported state the tree stays invalid, which tells it apart from a
        // file that brings settings.
        EXPECT_FALSE(r->parameterState.isValid());
    }
}

TEST_F(FilePreloadThreadTest, StoredSlicesAndStateComeBackSortedAndInRange)
{
    struct Case
    {
        const char* name;
        std::vector<float> stored;
        std::vector<float> expected; // empty: even slicing
    };
    // In the messy row -1 ends up as 0 and 7 as 1, the rest is sorted, and the doubled 0.5 is kept
    // once.
    const Case cases[] = {
        {"stored.wav", {0.0f, 0.3f, 1.0f}, {0.0f, 0.3f, 1.0f}},
        {"messy.wav", {0.5f, -1.0f, 0.25f, 0.5f, 7.0f}, {0.0f, 0.25f, 0.5f, 1.0f}},
        {"single.wav", {0.5f}, {}}, // one position is ignored; the tree still comes back
    };
    int variant = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The stored data is found by content hash, so two cases with equal audio would read each
        // other's slices.
        const auto f = wav(c.name, 44100 + ++variant); // distinct content, distinct hash
        store(f, c.stored, tree("SampleState", 9), tree("OnsetSettings", 0));
        const auto r = load(f, 4);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->success);
        // A single position encloses no slice, so that row falls back to the four even slices
        // asked for in the load.
        EXPECT_EQ(r->slicePositions, c.expected.empty() ? SliceMap::evenPositions(4) : c.expected);
        // The 9 matches none of the position lists: the stored tree comes back as it was saved and
        // is not adjusted to the slices.
        EXPECT_EQ(r->parameterState.getProperty("numSlices"), juce::var(9));
        EXPECT_TRUE(r->customSettings.hasType("OnsetSettings"));
        EXPECT_GT(r->detectedBPM, 0.0);
    }
}

TEST_F(FilePreloadThreadTest, OP1KitSlicesUnlessTheStoreHasSome)
{
    // Version 2 kit, 88200 frames; keys out of order and overlapping.
    const auto json = juce::String("{\"drum_version\":2,\"start\":[180633600,0,0],"
                                   "\"end\":[361267200,180633600,90316800]}");
    const auto kit = audioDir.getChildFile("kit.AIF");
    const auto bytes = op1Kit(88200, json);
    ASSERT_TRUE(kit.replaceWithData(bytes.getData(), bytes.getSize()));

    auto r = load(kit);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->success);
    // The last two keys both start at 0 and overlap, and the first key starts where the second one
    // ends. The three keys therefore come back as two slices in rising order, and numSlices
    // follows the slices rather than the keys.
    EXPECT_EQ(r->slicePositions, (std::vector<float>{0.0f, 43659.0f / 88200.0f, 87400.0f / 88200.0f}));
    EXPECT_TRUE(r->parameterState.hasType("OP1State"));
    EXPECT_EQ(r->parameterState.getProperty("numSlices"), juce::var(2));

    // The kit file itself is untouched; only the store has changed. The type of the returned tree
    // shows which source supplied the state.
    store(kit, {0.0f, 0.5f, 1.0f}, tree("SampleState", 2));
    r = load(kit);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->slicePositions, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_TRUE(r->parameterState.hasType("SampleState"));
}

TEST_F(FilePreloadThreadTest, RenoiseMarkersAreSortedAndStoredSlicesWin)
{
    const auto flac = audioDir.getChildFile("s.flac");
    ASSERT_TRUE(TestAudioFile::write(flac, TestAudioFile::makeTone(1, 88200), 44100.0));
    const auto inst = audioDir.getChildFile("inst.xrni");
    // Out of order, with a duplicate and a marker past the end.
    const auto zip = renoiseInstrument(flac, marker(44100) + marker(22050) + marker(22050) + marker(99999));
    ASSERT_TRUE(inst.replaceWithData(zip.getData(), zip.getSize()));

    auto r = load(inst);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->success);
    EXPECT_EQ(r->buffer.getNumSamples(), 88200);
    EXPECT_EQ(r->detectedBPM, 120.0);
    // Of 88200 frames, 22050 is 0.25 and 44100 is 0.5. The doubled marker counts once, the one
    // past the end adds no position beyond 1, and no 0 is put in front, so the audio before the
    // first marker belongs to no slice.
    EXPECT_EQ(r->slicePositions, (std::vector<float>{0.25f, 0.5f, 1.0f}));
    EXPECT_TRUE(r->parameterState.hasType("RenoiseState"));
    // The hash is that of the instrument archive, not of the sample inside it; the store call
    // below relies on this to be found again.
    EXPECT_EQ(r->fileHash, SlicePersistence::computeFileHash(inst));

    store(inst, {0.0f, 0.75f, 1.0f}, tree("SampleState", 5));
    r = load(inst);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->slicePositions, (std::vector<float>{0.0f, 0.75f, 1.0f}));
    EXPECT_EQ(r->parameterState.getProperty("numSlices"), juce::var(5));
}

// A failure must be answered as well, with file and request id filled in, or whoever waits for the
// load could not tell that it is over.
TEST_F(FilePreloadThreadTest, UnreadableInputPostsOneUnsuccessfulResult)
{
    const auto bogusInstrument = audioDir.getChildFile("bad.xrni");
    ASSERT_TRUE(bogusInstrument.replaceWithText("not a zip"));
    const auto missing = audioDir.getChildFile("gone.wav");
    for (const auto& f : {bogusInstrument, missing})
    {
        const auto r = load(f);
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->success);
        EXPECT_EQ(r->file, f);
        EXPECT_EQ(r->requestId, 42);
        EXPECT_EQ(r->buffer.getNumSamples(), 0);
        EXPECT_TRUE(r->slicePositions.empty());
    }
}

TEST_F(FilePreloadThreadTest, NonRegularFilesAreRefusedWithoutBeingOpened)
{
    // Reachable through drops and folder navigation: a FIFO would block open() for ever, a device
    // could stream without end, and a folder is no audio either.
    const NamedPipe pipe(audioDir.getChildFile("pipe.wav"));
    ASSERT_TRUE(pipe.wasCreated());
    const auto device = audioDir.getChildFile("device.wav");
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(device, true));
    const auto folder = audioDir.getChildFile("folder.wav");
    ASSERT_TRUE(folder.createDirectory());

    for (const auto& f : {pipe.path(), device, folder})
    {
        SCOPED_TRACE(f.getFileName());
        std::vector<std::shared_ptr<PreloadResult>> delivered;
        auto worker = std::make_unique<FilePreloadThread>(
            f, 16, [&](std::shared_ptr<PreloadResult> r) { delivered.push_back(std::move(r)); }, 7);
        worker->startThread();
        // The callback runs only while messages are pumped. The wait ends at the first delivery or
        // after three seconds.
        pumpMessagesUntil([&] { return !delivered.empty(); }, 3000);
        if (delivered.empty())
        {
            ADD_FAILURE() << "no result: the worker is stuck";
            // A worker blocked in opening the pipe cannot notice a stop request, so it is released
            // before the end of the loop destroys it.
            ASSERT_TRUE(pipe.releaseReadersUntil([&] { return !worker->isThreadRunning(); }, 10000));
        }
        // Pumps a little longer so that a second delivery, if there were one, would be counted.
        pumpMessages(30);
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_FALSE(delivered.front()->success);
        EXPECT_EQ(delivered.front()->requestId, 7);
    }
}

TEST_F(FilePreloadThreadTest, RetiredWorkerNeverDelivers)
{
    // One retired while decoding a long file, one retired after posting but before delivery.
    const auto big = wav("big.wav", 44100 * 120);
    const auto small = wav("small.wav", 1000);
    int delivered = 0;
    auto decoding = std::make_unique<FilePreloadThread>(
        big, 16, [&](auto) { ++delivered; }, 1);
    auto finished = std::make_unique<FilePreloadThread>(
        small, 16, [&](auto) { ++delivered; }, 2);
    decoding->startThread();
    finished->startThread();
    // Waits without pumping messages on purpose: the small file's result is then posted but cannot
    // have been delivered when its worker is retired.
    while (finished->isThreadRunning())
        juce::Thread::sleep(1);

    // Ownership moves into retire, so the test no longer holds either worker. The long file has
    // 5292000 frames, enough for its worker to be still busy at this point.
    FilePreloadThread::retire(std::move(decoding));
    FilePreloadThread::retire(std::move(finished));
    // Gives anything still queued half a second to run; a callback that slipped through would
    // raise the count.
    pumpMessages(500);
    EXPECT_EQ(delivered, 0);
}

TEST_F(FilePreloadThreadTest, DestroyingARunningWorkerStopsItWithoutDelivering)
{
    const auto big = wav("big.wav", 44100 * 120);
    // Declared outside the block because the callback refers to it and a late delivery would come
    // after the worker is gone.
    int delivered = 0;
    {
        FilePreloadThread worker(
            big, 16, [&](auto) { ++delivered; }, 1);
        worker.startThread();
        // A short head start, so that the destructor meets a thread that is already at work.
        juce::Thread::sleep(5);
    }
    pumpMessages(200);
    EXPECT_EQ(delivered, 0);
}

TEST(FilePreloadThreadCorpus, EveryCorpusFileLoadsWithItsShapeOrFailsSafely)
{
    const juce::File corpus(VORLO_CORPUS_DIR);
    if (!corpus.isDirectory())
        GTEST_SKIP() << "corpus not found at " << corpus.getFullPathName();
    TempStoreDirectories dirs;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const char* dir : {"loops", "edge", "op1"})
        for (const auto& f : corpus.getChildFile(dir).findChildFiles(juce::File::findFiles, false))
        {
            // The JSON files lie beside the audio and are not audio themselves.
            if (f.hasFileExtension("json"))
                continue;
            SCOPED_TRACE(f.getFileName());
            const auto r = load(f, 8);
            ASSERT_NE(r, nullptr);
            // Files that cannot be decoded are fine here as long as a result arrives; the rest
            // must hold the rules below, whatever their content.
            if (!r->success)
                continue;
            EXPECT_GT(r->buffer.getNumSamples(), 0);
            EXPECT_GT(r->sampleRate, 0.0);
            EXPECT_GE(r->slicePositions.size(), 2u);
            EXPECT_TRUE(std::is_sorted(r->slicePositions.begin(), r->slicePositions.end()));
            EXPECT_GE(r->slicePositions.front(), 0.0f);
            EXPECT_LE(r->slicePositions.back(), 1.0f);
            // The dot in the prefix picks the plain loop in its different formats and leaves out
            // names such as amen_170bpm_24bit.wav.
            if (f.getFileName().startsWith("amen_170bpm."))
            {
                EXPECT_EQ(r->detectedBPM, 170.0);
            }
        }
}

TEST(FilePreloadThreadCorpus, RealImportsBringTheirMarkers)
{
    const juce::File corpus(VORLO_CORPUS_DIR);
    if (!corpus.isDirectory())
        GTEST_SKIP() << "corpus not found at " << corpus.getFullPathName();
    TempStoreDirectories dirs;

    auto r = load(corpus.getChildFile("renoise/numbers_all.xrni"));
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->success);
    // Ten slices have eleven edges, the last of them being the end of the audio.
    ASSERT_EQ(r->slicePositions.size(), 11u);
    EXPECT_FLOAT_EQ(r->slicePositions.front(), 293.0f / 274523.0f); // the map starts at its first marker
    EXPECT_EQ(r->slicePositions.back(), 1.0f);
    EXPECT_EQ(r->parameterState.getProperty("numSlices"), juce::var(10));

    struct Kit
    {
        const char* file;
        int slices;
    };
    // The slice count in the tree and the number of positions must agree here, with one position
    // more than slices.
    for (const auto& k :
         {Kit{"op1/two-slices.aif", 2}, Kit{"op1/short-only.aif", 1}, Kit{"op1/drum-3-16-only.aif", 2}})
    {
        SCOPED_TRACE(k.file);
        r = load(corpus.getChildFile(k.file));
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->success);
        EXPECT_TRUE(r->parameterState.hasType("OP1State"));
        EXPECT_EQ(r->parameterState.getProperty("numSlices"), juce::var(k.slices));
        EXPECT_EQ(r->slicePositions.size(), (size_t)k.slices + 1);
    }
}
