// A host session whose break was moved, renamed or lost: the instrument, window closed and audio
// rendering on its own thread, finds it again by content (or by name for an old state) and brings
// it back with the slices and settings the session had.
#include "loading/SlicePersistence.h"
#include "presets/SessionFile.h"
#include "processor/InstrumentSession.h"
#include "processor/VorloAudioProcessor.h"
#include "support/AudioDeviceThread.h"
#include "support/MessagePump.h"
#include "support/SyntheticAudio.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double rate = 48000.0;
using Phase = MissingBreakFinder::Phase;

// One instrument as a host runs it: prepared, its audio device rendering until it goes.
struct Instrument
{
    std::unique_ptr<VorloAudioProcessor> processor = std::make_unique<VorloAudioProcessor>();
    InstrumentSession& session = processor->getSession();
    std::unique_ptr<AudioDeviceThread> device;

    Instrument()
    {
        processor->setRateAndBufferSizeDetails(rate, AudioDeviceThread::blockSize);
        processor->prepareToPlay(rate, AudioDeviceThread::blockSize);
        // Rendering starts with this object, on its own thread, so the processor has to be
        // prepared before it.
        device = std::make_unique<AudioDeviceThread>(*processor);
    }
    ~Instrument() { device.reset(); }

    std::vector<float> slices() const { return processor->getPlayer().getSlicePositions(); }
    float sourceTempo() const { return processor->params().value(Param::sourceBPM); }
    const MissingBreakFinder& finder() const { return session.getMissingBreak(); }
};

// Pumps the message loop until done, and meanwhile watches both threads: how long the audio
// device went without rendering a block, and how long the message loop went without turning.
struct Watch
{
    // Both maxima grow over every call to until and are not cleared, so one Watch covers a nearby
    // search and the folder search after it.
    double longestAudioStallMs = 0.0;
    double longestMessageGapMs = 0.0;

    // The condition is asked once more after the pump, which tells success from a timeout. It
    // therefore runs many times and must change nothing.
    bool until(const Instrument& instrument, const std::function<bool()>& done, int timeoutMs)
    {
        auto lastRendered = instrument.device->renderedSamples();
        auto lastRenderAt = juce::Time::getMillisecondCounterHiRes();
        auto lastTurn = lastRenderAt;
        pumpMessagesUntil(
            [&]
            {
                const auto now = juce::Time::getMillisecondCounterHiRes();
                // This check runs on the message thread, so the time since its last run shows how
                // long the loop was held. Turns at 0, 10 and 640 ms give 630, over the tests'
                // bound of 500.
                longestMessageGapMs = juce::jmax(longestMessageGapMs, now - lastTurn);
                lastTurn = now;
                // The count is only sampled here. If the message loop was late but the device kept
                // rendering, the count has moved, the stall time starts again from now and the
                // audio is not blamed for the delay.
                if (const auto rendered = instrument.device->renderedSamples(); rendered != lastRendered)
                {
                    lastRendered = rendered;
                    lastRenderAt = now;
                }
                longestAudioStallMs = juce::jmax(longestAudioStallMs, now - lastRenderAt);
                return done();
            },
            timeoutMs);
        return done();
    }
};

// Either end counts: none when no break is being looked for any more, notFound when the search
// gave up. A found break may still be loading, so callers that go on to check the path or audio
// also wait for isLoading.
bool searchEnded(const Instrument& i)
{
    const auto phase = i.finder().getPhase();
    return phase == Phase::none || phase == Phase::notFound;
}

// The break was <music>/old/b.wav in the saved session, with slices and a tempo of the user's own.
struct MovedBreak
{
    TempStoreDirectories stores;
    // HOME has to point into the temporary directory before the constructor makes its first
    // Instrument.
    ScopedEnvironmentVariable home{"HOME", stores.root().path().getFullPathName()};
    juce::File music = stores.root().file("music");
    juce::File oldFile = music.getChildFile("old/b.wav");
    juce::File recentFolder = stores.root().file("recent");
    juce::MemoryBlock savedState;
    std::vector<float> savedSlices;
    juce::String hash;

    MovedBreak()
    {
        oldFile.getParentDirectory().createDirectory();
        recentFolder.createDirectory();
        // Two bars at 120 BPM last 4 s and one bar at 100 BPM lasts 2.4 s. The two files differ in
        // content, so other.wav cannot pass for the missing break.
        const auto audio = SyntheticAudio::drumBreak(SyntheticAudio::basicBeat(120.0, 2), rate, 4.0, 2);
        TestAudioFile::write(oldFile, audio, rate);
        TestAudioFile::write(recentFolder.getChildFile("other.wav"),
                             SyntheticAudio::drumBreak(SyntheticAudio::basicBeat(100.0, 1), rate, 2.4, 2),
                             rate);
        // Moving or renaming leaves the bytes as they are, so this hash also identifies the file
        // at its new place.
        hash = SlicePersistence::computeFileHash(oldFile);

        Instrument source;
        load(source, recentFolder.getChildFile("other.wav")); // a recent folder of the next session
        load(source, oldFile);
        // Hand edits and a tempo other than the 120 BPM the file was made at let the tests tell a
        // restored session from a fresh load of the same file.
        source.session.addMarker(0.33f);
        source.session.removeMarker(5);
        source.processor->params().setNotifyingHost(Param::sourceBPM, 97.0f);
        pumpMessages(100);
        // Slices and state are taken with no pumping between them, so both describe the same
        // moment.
        savedSlices = source.slices();
        source.processor->getStateInformation(savedState);
        pumpMessages(1200); // the slice store has the edits too
    }

    // A separate void function, as gtest's ASSERT macros cannot be used in a constructor. A failed
    // one leaves only this function, and the caller goes on.
    static void load(Instrument& i, const juce::File& file)
    {
        ASSERT_TRUE(i.session.attemptFilePreload(file));
        pumpMessagesUntil([&] { return !i.session.isLoading(); }, 10000);
        ASSERT_EQ(i.session.getCurrentFilePath(), file.getFullPathName());
    }

    // oldFile keeps the former path, which the tests go on comparing with. The move needs an
    // existing target folder, so that is made first.
    void moveTo(const juce::File& target) const
    {
        target.getParentDirectory().createDirectory();
        ASSERT_TRUE(oldFile.moveFileTo(target)) << target.getFullPathName();
    }

    // The saved session as a build before hashes were kept wrote it.
    juce::MemoryBlock stateWithoutHashAndSize() const
    {
        // Only the hash and size go; the path, slices and settings stay as they were saved.
        auto xml = HostState::parseBlob(savedState.getData(), static_cast<int>(savedState.getSize()));
        xml->removeAttribute("loadedFileHash");
        xml->removeAttribute("loadedFileSize");
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
        return block;
    }
};

void restore(Instrument& i, const juce::MemoryBlock& state)
{
    i.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

// The positions are fractions of the break, so on its 192000 samples a tolerance of 1e-6 is about
// 0.2 of a sample. Sizes are asserted first, since the loop indexes both vectors.
void expectSlicesNear(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t k = 0; k < actual.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], 1.0e-6f) << "boundary " << k;
}
} // namespace

TEST(MissingBreak, ARestoredSessionFindsItsMovedBreakWithItsSlicesAndSettings)
{
    enum class Saved
    {
        now,
        beforeHashes,              // and the session file knows nothing of the break
        beforeHashesSessionKnowsIt // the session file names the same path with its hash
    };
    struct Case
    {
        const char* name;
        std::function<juce::File(const MovedBreak&)> move; // where the break goes; none: deleted
        Saved saved;
        std::function<juce::File(const MovedBreak&)> locateIn; // the folder the user picks, if any
        bool found;
    };
    const auto noFolder = [](const MovedBreak&) { return juce::File(); };
    const Case cases[] = {
        {"moved to a sibling folder", [](const MovedBreak& m) { return m.music.getChildFile("new/b.wav"); },
         Saved::now, noFolder, true},
        {"renamed in its own folder",
         [](const MovedBreak& m) { return m.music.getChildFile("old/amen.wav"); }, Saved::now, noFolder,
         true},
        {"its folder renamed", [](const MovedBreak& m) { return m.music.getChildFile("old breaks/b.wav"); },
         Saved::now, noFolder, true},
        {"moved into a folder a recent load came from",
         [](const MovedBreak& m) { return m.recentFolder.getChildFile("b copy.wav"); }, Saved::now, noFolder,
         true},
        {"moved far away, found three levels down the folder the user picks",
         [](const MovedBreak& m) { return m.stores.root().file("far/x/y/z/b.wav"); }, Saved::now,
         [](const MovedBreak& m) { return m.stores.root().file("far"); }, true},
        {"moved far away, the user picks a folder without it",
         [](const MovedBreak& m) { return m.stores.root().file("far/x/b.wav"); }, Saved::now,
         [](const MovedBreak& m) { return m.stores.root().file("recent"); }, false},
        {"an old state finds the same name in a sibling",
         [](const MovedBreak& m) { return m.music.getChildFile("new/b.wav"); }, Saved::beforeHashes, noFolder,
         true},
        {"an old state cannot know it renamed",
         [](const MovedBreak& m) { return m.music.getChildFile("old/amen.wav"); }, Saved::beforeHashes,
         noFolder, false},
        {"an old state whose break the session file knows finds it renamed",
         [](const MovedBreak& m) { return m.music.getChildFile("old/amen.wav"); },
         Saved::beforeHashesSessionKnowsIt, noFolder, true},
        {"deleted", [](const MovedBreak&) { return juce::File(); }, Saved::now, noFolder, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MovedBreak moved;
        const auto target = c.move(moved);
        if (target != juce::File())
        {
            moved.moveTo(target);
        }
        else
        {
            ASSERT_TRUE(moved.oldFile.deleteFile());
        }

        // The slices and tempo must come from the host's state alone: the store forgets the break.
        ASSERT_TRUE(moved.stores.sliceDir().deleteRecursively());
        // The session file pairs the old path with its hash. Were it left in place, an old state
        // would get the hash from there, which is the very case beforeHashesSessionKnowsIt covers.
        if (c.saved == Saved::beforeHashes)
        {
            ASSERT_TRUE(SessionFile::getSessionFile().deleteFile());
        }

        Instrument restored;
        Watch watch;
        restore(restored, c.saved == Saved::now ? moved.savedState : moved.stateWithoutHashAndSize());
        // The break is known to be missing as soon as the state is set, before the message loop
        // has turned.
        ASSERT_TRUE(restored.finder().isMissing());
        EXPECT_EQ(restored.finder().getMissingBreak().file, moved.oldFile);
        // The state has no hash in either of the old cases; where one is expected all the same, it
        // came from the session file.
        EXPECT_EQ(restored.finder().getMissingBreak().hash,
                  c.saved == Saved::beforeHashes ? juce::String() : moved.hash);
        // The slices are back although the break is still missing. This copy is the exact
        // reference for the checks at the end, so a later load may not move a boundary even
        // slightly.
        const auto restoredSlices = restored.slices();
        expectSlicesNear(restoredSlices, moved.savedSlices);

        ASSERT_TRUE(watch.until(
            restored, [&] { return searchEnded(restored) && !restored.session.isLoading(); }, 20000));
        if (const auto folder = c.locateIn(moved); folder != juce::File())
        {
            ASSERT_EQ(restored.finder().getPhase(), Phase::notFound) << "nothing nearby";
            // Until the break is found, a save keeps all the session knew of it.
            juce::MemoryBlock whileMissing;
            restored.processor->getStateInformation(whileMissing);
            const auto record =
                HostState::parse(whileMissing.getData(), static_cast<int>(whileMissing.getSize()),
                                 restored.processor->getValueTreeState().state.getType());
            ASSERT_TRUE(record.has_value());
            EXPECT_EQ(record->loadedFile, moved.oldFile.getFullPathName());
            EXPECT_EQ(record->loadedFileHash, moved.hash);
            expectSlicesNear(record->slicePositions, moved.savedSlices);

            restored.session.locateMissingBreak(folder);
            // The phase changes inside the call. Without that, searchEnded would still see the
            // earlier notFound and the wait below would end before the search had begun.
            EXPECT_EQ(restored.finder().getPhase(), Phase::searchingFolder);
            ASSERT_TRUE(watch.until(
                restored, [&] { return searchEnded(restored) && !restored.session.isLoading(); }, 20000));
        }

        if (c.found)
        {
            EXPECT_FALSE(restored.finder().isMissing());
            EXPECT_EQ(restored.session.getCurrentFilePath(), target.getFullPathName());
            // An old state without a hash matched by name. By now the hash is known as well, and
            // the save below keeps it.
            EXPECT_EQ(restored.session.getCurrentFileHash(), moved.hash);
            EXPECT_GT(restored.processor->getPlayer().getBufferLength(), 0);
            EXPECT_EQ(restored.slices(), restoredSlices);
            EXPECT_FLOAT_EQ(restored.sourceTempo(), 97.0f);

            // The host's next save names the file where it is now.
            juce::MemoryBlock saved;
            restored.processor->getStateInformation(saved);
            const auto record = HostState::parse(saved.getData(), static_cast<int>(saved.getSize()),
                                                 restored.processor->getValueTreeState().state.getType());
            ASSERT_TRUE(record.has_value());
            EXPECT_EQ(record->loadedFile, target.getFullPathName());
            EXPECT_EQ(record->loadedFileHash, moved.hash);
            EXPECT_EQ(record->loadedFileSize, target.getSize());
        }
        else
        {
            EXPECT_EQ(restored.finder().getPhase(), Phase::notFound);
            EXPECT_EQ(restored.finder().getLastOutcome().end, BreakSearch::End::nothingMatched);
            EXPECT_EQ(restored.session.getCurrentFilePath(), moved.oldFile.getFullPathName());
            EXPECT_EQ(restored.slices(), restoredSlices) << "the session's slices wait for the break";
        }
        EXPECT_LT(watch.longestAudioStallMs, 500.0) << "the audio device waited";
        EXPECT_LT(watch.longestMessageGapMs, 500.0) << "the message loop was held up";
    }
}

// LOCATE over a folder of 5,000 files while the audio renders; then the automatic search's bound,
// tightened, ends a search of the same folder short and says so. Cancelling ends it at once.
TEST(MissingBreak, ASearchOfAFolderOf5000FilesNeverHoldsUpEitherThreadAndStopsAtItsBound)
{
    MovedBreak moved;
    const auto many = moved.stores.root().file("many");
    many.createDirectory();
    // Each file holds just its number as text, so none has the size or content of the break, in
    // spite of the .wav names.
    for (int k = 0; k < 5000; ++k)
        ASSERT_TRUE(many.getChildFile("loop " + juce::String(k) + ".wav").replaceWithText(juce::String(k)));
    moved.moveTo(many.getChildFile("zz/b.wav"));

    Instrument restored;
    Watch watch;
    restore(restored, moved.savedState);
    // The search that starts by itself has to give up first: the break now lies under many, away
    // from its old folder.
    ASSERT_TRUE(watch.until(
        restored, [&] { return searchEnded(restored); }, 20000));
    ASSERT_EQ(restored.finder().getPhase(), Phase::notFound);

    auto& finder = restored.session.getMissingBreakFinder();
    // The first argument leaves the nearby search at its usual bounds; the second cuts the search
    // of a chosen folder to 1000 entries, against more than 5000 in many.
    finder.setBounds(MissingBreakFinder::nearbyBounds(), {1000, 12, 30.0});
    restored.session.locateMissingBreak(many);
    ASSERT_TRUE(watch.until(
        restored, [&] { return searchEnded(restored); }, 20000));
    EXPECT_EQ(finder.getLastOutcome().end, BreakSearch::End::boundReached);
    EXPECT_EQ(finder.getLastOutcome().entriesRead, 1000);
    EXPECT_TRUE(finder.isMissing());

    restored.session.locateMissingBreak(many);
    // The loop does not turn between the two calls, so no result can be delivered before the
    // cancel. The pumping afterwards gives a late one the chance to show up.
    restored.session.cancelMissingBreakSearch();
    EXPECT_EQ(finder.getLastOutcome().end, BreakSearch::End::cancelled);
    pumpMessages(300);
    EXPECT_EQ(finder.getPhase(), Phase::notFound) << "a cancelled search delivers nothing";

    // With the usual bounds back, the same folder yields the break, which shows that the bound was
    // what ended the first search.
    finder.setBounds(MissingBreakFinder::nearbyBounds(), MissingBreakFinder::chosenBounds());
    restored.session.locateMissingBreak(many);
    ASSERT_TRUE(watch.until(
        restored, [&] { return searchEnded(restored) && !restored.session.isLoading(); }, 20000));
    EXPECT_EQ(restored.session.getCurrentFilePath(), many.getChildFile("zz/b.wav").getFullPathName());
    EXPECT_LT(watch.longestAudioStallMs, 500.0) << "the audio device waited";
    EXPECT_LT(watch.longestMessageGapMs, 500.0) << "the message loop was held up";
}

// The loaded break's file goes while it plays: a step through the folder looks for it and relinks
// it, keeping what plays.
TEST(MissingBreak, AStepFromABreakWhoseFileWentLooksForIt)
{
    MovedBreak moved;
    Instrument i;
    MovedBreak::load(i, moved.oldFile);
    // A marker the file alone knows nothing of: if relinking sliced the break afresh, it would be
    // lost.
    i.session.addMarker(0.41f);
    const auto edited = i.slices();
    moved.moveTo(moved.music.getChildFile("new/b.wav"));

    // The step does not go on to another file here: it finds the current one gone and reports it
    // missing before returning.
    i.session.stepThroughFolder(1);
    EXPECT_TRUE(i.finder().isMissing());
    Watch watch;
    // Waits on isMissing and not on searchEnded, which notFound would satisfy too.
    ASSERT_TRUE(watch.until(
        i, [&] { return !i.finder().isMissing() && !i.session.isLoading(); }, 20000));
    EXPECT_EQ(i.session.getCurrentFilePath(), moved.music.getChildFile("new/b.wav").getFullPathName());
    EXPECT_EQ(i.slices(), edited);
}
