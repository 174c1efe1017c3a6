/*
 * Drives the load controller inside a running processor, from the drop or load call to the sound
 * that comes out. A typical test writes a file, starts a load, and runs audio and messages until
 * the controller is no longer busy; then it compares the player, the parameters, the recorded
 * deliveries and the slice store. Loading is asynchronous, so results may be read only after that
 * wait; the example break is the exception. The order of storing state, installing the test break
 * and loading decides what each test proves.
 */
#include "loading/LoadControllerFixture.h"
#include "support/CorpusFiles.h"
#include "support/NamedPipe.h"

#include <algorithm>
#include <set>

using SampleLoadControllerTest = LoadControllerFixture;

namespace
{
// Largest jump between neighbouring samples, used as a measure of clicks. The range is half open
// and includes the jump into its first sample, so from is raised to 1 to keep i - 1 valid. The end
// is cut to the size, and an empty range gives 0.
float largestStep(const std::vector<float>& samples, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, samples.size()); ++i)
        step = std::max(step, std::abs(samples[i] - samples[i - 1]));
    return step;
}
} // namespace

TEST_F(SampleLoadControllerTest, DropsAcceptExistingAudioFilesOnlyAndLoadTheFirstOne)
{
    const auto breakFile = wav("break.wav", 22050);
    // None of these holds audio, so acceptance here rests on the extension, in any letter case,
    // and not on the contents.
    for (auto* name :
         {"a.MP3", "b.aiff", "c.aif", "d.Flac", "e.ogg", "f.xrni", "notes.txt", "g.wav.txt", "noext"})
        audioDir.getChildFile(name).replaceWithText("not really audio");
    audioDir.getChildFile("folder.wav").createDirectory();
    // Opening a pipe for reading can block until something writes to it, so one with an audio
    // extension must be turned down. It has to exist while the cases below run.
    const NamedPipe pipe(audioDir.getChildFile("pipe.wav"));
    ASSERT_TRUE(pipe.wasCreated());

    struct Case
    {
        const char* name;
        bool audio;
    };
    const Case cases[] = {{"break.wav", true}, {"a.MP3", true},       {"b.aiff", true},
                          {"c.aif", true},     {"d.Flac", true},      {"e.ogg", true},
                          {"f.xrni", true},    {"notes.txt", false},  {"g.wav.txt", false},
                          {"noext", false},    {"folder.wav", false}, {"missing.wav", false},
                          {"pipe.wav", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = audioDir.getChildFile(c.name).getFullPathName();
        EXPECT_EQ(SampleLoadController::isAudioFile(juce::File(path)), c.audio);
        EXPECT_EQ(SampleLoadController::isInterestedInFileDrag({path}), c.audio);
    }
    const auto txt = audioDir.getChildFile("notes.txt").getFullPathName();
    // No entry qualifies: one has the wrong type, one is not an absolute path and one is empty.
    EXPECT_FALSE(SampleLoadController::isInterestedInFileDrag({txt, "relative/break.wav", ""}));

    // Nothing to load: nothing starts.
    EXPECT_FALSE(loader->filesDropped({txt, audioDir.getChildFile("missing.wav").getFullPathName()}));
    EXPECT_EQ(busyOn, 0);

    // A text file and a WAV together: the WAV loads.
    ASSERT_TRUE(loader->filesDropped({txt, breakFile.getFullPathName()}));
    ASSERT_TRUE(runUntil([this] { return !loader->isBusy(); }));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front().file, breakFile);
    EXPECT_EQ(loaded.front().displayName, "break.wav");
    EXPECT_EQ(loader->getCurrentFilePath(), breakFile.getFullPathName());
    EXPECT_EQ(harness.processor->getLastLoadedFilePath(), breakFile.getFullPathName());
    EXPECT_EQ(player().getBufferLength(), 22050);
    // Exactly one on and one off, which also shows that the refused drop above did not touch the
    // busy state.
    EXPECT_EQ(busyOn, 1);
    EXPECT_EQ(busyOff, 1);
}

TEST_F(SampleLoadControllerTest, CorpusDropsLoadOrLeaveThePlayingBreakUntouched)
{
    if (!CorpusFiles::directory().isDirectory())
        GTEST_SKIP() << "corpus not found at " << CorpusFiles::directory().getFullPathName();

    int loadedCount = 0, refusedCount = 0;

    for (const auto& file : CorpusFiles::all())
    {
        SCOPED_TRACE(file.getFullPathName());
        // Each drop starts from the sounding test break.
        harness.loadTestBreak();
        play(3);
        // Kept to tell by identity whether the player got a new buffer. The values after it are
        // what a refused drop must leave unchanged.
        const auto before = player().getBuffer();
        const auto slicesBefore = player().getSlicePositions();
        const float tempoBefore = params().value(Param::sourceBPM);
        const auto pathBefore = loader->getCurrentFilePath();
        const size_t loadsBefore = loaded.size();

        const bool audio = CorpusFiles::hasAudioExtension(file);
        EXPECT_EQ(SampleLoadController::isInterestedInFileDrag({file.getFullPathName()}), audio);
        // True only means that a load was started. An undecodable file with an audio extension is
        // accepted here and fails later, in the background.
        ASSERT_EQ(loader->filesDropped({file.getFullPathName()}), audio);
        ASSERT_TRUE(runUntil([this] { return !loader->isBusy(); }));
        EXPECT_EQ(busyOn, busyOff);

        const bool shouldLoad = audio && CorpusFiles::undecodable().count(file.getFileName()) == 0;
        const bool swapped = player().getBuffer() != before;
        EXPECT_EQ(swapped, shouldLoad);
        if (swapped)
        {
            ++loadedCount;
            ASSERT_EQ(loaded.size(), loadsBefore + 1);
            EXPECT_EQ(loaded.back().file, file);
            EXPECT_EQ(loader->getCurrentFilePath(), file.getFullPathName());
            EXPECT_GT(player().getBufferLength(), 0);
            // The parameter has to follow the slices that the load installed.
            EXPECT_EQ(player().getNumSlices(), params().asInt(Param::numSlices));
            render(4 * blockSize);
            EXPECT_TRUE(playerIsPlaying());
            continue;
        }

        // Files without an audio extension never started a load, so they are left out of the count
        // checked against the undecodable list.
        refusedCount += audio ? 1 : 0;
        EXPECT_EQ(loaded.size(), loadsBefore);
        EXPECT_EQ(player().getSlicePositions(), slicesBefore);
        EXPECT_EQ(params().value(Param::sourceBPM), tempoBefore);
        EXPECT_EQ(loader->getCurrentFilePath(), pathBefore);
        render(4 * blockSize);
        EXPECT_EQ(player().getBuffer(), before);
        EXPECT_TRUE(playerIsPlaying());
        EXPECT_GT(recentPeak(2 * blockSize), 0.05f) << "the playing break went quiet";
    }
    // Keeps the test from passing on a nearly empty corpus. The next check also notices when a
    // file on the undecodable list has gone from it.
    EXPECT_GT(loadedCount, 30);
    EXPECT_EQ(refusedCount, static_cast<int>(CorpusFiles::undecodable().size()));
}

TEST_F(SampleLoadControllerTest, TenLoadsInQuickSuccessionEndWithTheLast)
{
    std::vector<juce::File> files;
    // Every length is different, so the buffer length alone identifies the file: the last has
    // 20000 + 1000 * 9 = 29000 frames.
    for (int i = 0; i < 10; ++i)
        files.push_back(wav("quick" + juce::String(i) + ".wav", 20000 + 1000 * i, 200.0 + 40.0 * i));

    // With 0 turns all ten requests are made before any message is handled, so just the last may
    // deliver. With 1 or 3 an earlier file may get through, but only in order.
    for (const int turnsBetween : {0, 1, 3})
    {
        SCOPED_TRACE(turnsBetween);
        loaded.clear();
        for (const auto& f : files)
        {
            ASSERT_TRUE(loader->attemptFilePreload(f));
            for (int t = 0; t < turnsBetween; ++t)
            {
                renderBlock();
                pumpMessages(1);
            }
        }
        ASSERT_TRUE(runUntil([this] { return !loader->isBusy(); }));
        pumpMessages(200); // a result delivered late would land here

        ASSERT_FALSE(loaded.empty());
        EXPECT_EQ(loaded.back().file, files.back());
        EXPECT_EQ(loader->getCurrentFilePath(), files.back().getFullPathName());
        EXPECT_EQ(player().getBufferLength(), 29000);
        // Names run from quick0 to quick9, so a strictly rising order rules out both a late older
        // file and a file delivered twice.
        for (size_t i = 1; i < loaded.size(); ++i)
            EXPECT_LT(loaded[i - 1].file.getFileName().compareNatural(loaded[i].file.getFileName()), 0)
                << "an older file arrived after a newer one";
        if (turnsBetween == 0)
        {
            EXPECT_EQ(loaded.size(), 1u) << "a superseded load delivered";
        }
    }
}

TEST_F(SampleLoadControllerTest, LoadWhilePlayingSwapsAtTheSameSliceWithoutAClick)
{
    const auto file = wav("tone.wav", 88200, 330.0);
    play(5);
    render(6000); // into the middle of the slice

    size_t swapAt = 0;
    BufferLoopPlayer::SlicePositionInfo before, after;
    loader->onSampleLoaded = [&](const SampleLoadController::LoadedSample&)
    {
        // The output length at delivery is the index of the first sample rendered after the swap.
        // The position is taken from the last rendered block and again from the player before it
        // renders more, so both describe the same moment.
        swapAt = output.size();
        before = positionAfterBlock.back();
        after = player().getCurrentSlicePositionInfo();
    };
    ASSERT_TRUE(loadAndWait(file));
    ASSERT_GT(swapAt, 0u);
    // Must be well over 8192 samples: the new material is measured from 8192 after the swap, which
    // leaves the fade out of it.
    render(16384);

    ASSERT_TRUE(before.valid);
    ASSERT_TRUE(after.valid);
    // The place is compared as a slice index and a fraction of the slice, because the two breaks
    // need not have the same length.
    EXPECT_EQ(after.sliceIndex, before.sliceIndex);
    EXPECT_NEAR(after.fraction, before.fraction, 0.01f);
    EXPECT_TRUE(playerIsPlaying());

    // Each material's own largest step: the old break before the swap, the new one after the fade.
    // Where the two slopes line up, an equal-power crossfade may reach sqrt 2 of the larger one;
    // a discontinuity is many times more.
    const float oldOwn = largestStep(output, swapAt - 8192, swapAt - 512);
    const float newOwn = largestStep(output, swapAt + 8192, output.size());
    const float own = std::max(oldOwn, newOwn);
    // Starts just before the swap and runs to where the measurement of the new material begins, so
    // it covers the whole fade.
    const float atSwap = largestStep(output, swapAt - 16, swapAt + 8192);
    // Both materials must really move, or the bound below would say nothing about a click.
    ASSERT_GT(oldOwn, 0.001f);
    ASSERT_GT(newOwn, 0.001f);
    EXPECT_LE(atSwap, std::sqrt(2.0f) * own) << "old " << oldOwn << ", new " << newOwn;

    // The measure does see a click: cutting the break off where it is loud.
    for (int i = 0; i < 1000 && std::abs(output.back()) < 0.2f; ++i)
        render(1);
    ASSERT_GE(std::abs(output.back()), 0.2f);
    const size_t cutAt = output.size();
    harness.loadTestBreak();
    play(5);
    // Covers the step from the last sample before the cut to the first one after it.
    EXPECT_GT(largestStep(output, cutAt - 1, cutAt + 1), 5.0f * own);
}

TEST_F(SampleLoadControllerTest, LoadWhileStoppedLeavesThePlayerStoppedWithTheFilesSlices)
{
    const auto file = wav("stopped.wav", 44100);
    storeState(file, {0.0f, 0.02f, 0.5f, 1.0f}, {}); // 0.02 is closer than 50 ms to the start
    harness.loadTestBreak();                         // installs without playing
    ASSERT_FALSE(playerIsPlaying());

    ASSERT_TRUE(loadAndWait(file));
    render(8 * blockSize);
    EXPECT_FALSE(playerIsPlaying());
    EXPECT_EQ(player().getBufferLength(), 44100);
    // The file lasts 1 s, so 0.02 is 20 ms from the start and is dropped. Positions are boundaries
    // that include both ends, so the three that remain make two slices.
    EXPECT_EQ(player().getSlicePositions(), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(params().asInt(Param::numSlices), 2);
}

TEST_F(SampleLoadControllerTest, StoredStateIsAppliedKeptAndWrittenBack)
{
    // Before any file is loaded there is nothing to save.
    loader->scheduleSaveFileState(true);
    EXPECT_FALSE(loader->getSliceStore().isSavePending());

    struct Case
    {
        const char* name;
        bool playing;
    };
    for (const auto& c : {Case{"stored_playing.wav", true}, Case{"stored_stopped.wav", false}})
    {
        SCOPED_TRACE(c.name);
        // The two rounds use different tones, so the files differ in content and the second does
        // not start from what the first one stored.
        const auto file = wav(c.name, 88200, c.playing ? 300.0 : 310.0);
        juce::ValueTree state("SampleState");
        state.setProperty("sourceBPM", 97.5, nullptr);
        state.setProperty("pitchPreserve", false, nullptr);
        state.setProperty("playbackMode", 3.0, nullptr);
        state.setProperty("numSlices", 9.0, nullptr); // disagrees with the stored slices
        state.setProperty("sequencerStepDuration", 3.0, nullptr);
        // Upper case must be understood on loading; the same setting is written back in lower case
        // further down.
        state.setProperty("sliceMode", "AUTO", nullptr);
        juce::ValueTree onsets("OnsetSettings");
        onsets.setProperty("method", "kl", nullptr);
        const std::vector<float> stored{0.0f, 0.1f, 0.4f, 0.8f, 1.0f};
        storeState(file, stored, state, onsets);

        harness.loadTestBreak();
        // Switched off first, so that finding it on after the load can only come from the stored
        // state.
        loader->setAutoSliceMode(false);
        onsetSettingsApplied.clear();
        if (c.playing)
            play();
        ASSERT_TRUE(loadAndWait(file));
        render(16 * blockSize); // the processor has had many chances to slice evenly again

        EXPECT_FLOAT_EQ(params().value(Param::sourceBPM), 97.5f);
        EXPECT_EQ(params().asInt(Param::playbackMode), 3);
        EXPECT_TRUE(loader->isAutoSliceMode());
        ASSERT_EQ(onsetSettingsApplied.size(), 1u);
        EXPECT_EQ(onsetSettingsApplied.front()["method"].toString(), "kl");
        EXPECT_EQ(player().getSlicePositions(), stored);
        // Five boundaries make four slices, and they win over the stored count of 9.
        EXPECT_EQ(params().asInt(Param::numSlices), 4);
        // 97.5 BPM, 2 s in 4 slices: 0.8125 beats a slice, twice that to the nearest quarter.
        EXPECT_FLOAT_EQ(params().value(Param::sequencerStepDuration), 1.75f);

        // An edit goes back to the store under the file's hash.
        harness.set(Param::sourceBPM, 101.0f);
        // Set directly on the player, so the save has to collect the current slices from there and
        // the tempo from the parameters.
        player().setSlicePositions({0.0f, 0.25f, 0.4f, 0.8f, 1.0f});
        loader->scheduleSaveFileState(true);
        ASSERT_TRUE(runUntil([this] { return !loader->getSliceStore().isSavePending(); }, 2000));
        SlicePersistence::SavedState saved;
        ASSERT_TRUE(SlicePersistence::loadState(SlicePersistence::computeFileHash(file), saved));
        EXPECT_EQ(saved.slicePositions, (std::vector<float>{0.0f, 0.25f, 0.4f, 0.8f, 1.0f}));
        EXPECT_EQ(saved.parameterState.getType().toString(), "SampleState");
        EXPECT_DOUBLE_EQ(static_cast<double>(saved.parameterState["sourceBPM"]), 101.0);
        EXPECT_EQ(saved.parameterState["sliceMode"].toString(), "auto");
        EXPECT_EQ(saved.customSettings["method"].toString(), "kl"); // not ours to drop
    }
}

TEST_F(SampleLoadControllerTest, NonUrgentSavesWaitLongerThanUrgentOnes)
{
    const auto file = wav("debounce.wav", 44100);
    harness.loadTestBreak(); // stopped: a non-urgent save waits a second
    ASSERT_TRUE(loadAndWait(file));
    // Flushes whatever the load itself scheduled, so the pending save seen below comes from the
    // next call.
    loader->getSliceStore().saveImmediately();

    loader->scheduleSaveFileState(false);
    // The condition is never true, so this simply lets the timeout of 400 pass.
    runUntil([] { return false; }, 400);
    EXPECT_TRUE(loader->getSliceStore().isSavePending());
    // An urgent request has to shorten a wait already running. The two timeouts add up to 800,
    // less than the second that the first request would have taken by itself.
    loader->scheduleSaveFileState(true);
    EXPECT_TRUE(runUntil([this] { return !loader->getSliceStore().isSavePending(); }, 400));
}

TEST_F(SampleLoadControllerTest, StepDurationIsTwiceTheSliceLengthToTheNearestQuarter)
{
    struct Case
    {
        float bpm;
        int frames;
        double rate;
        int slices;
        float expected;
    };
    // Beats per slice are seconds * BPM / 60 / slices. In the second case 124518 / 44100 is 2.8235
    // s, or 8 beats at 170 BPM, which makes one beat a slice and a step of 2. The fourth would
    // give 20 and is held at 16. The last comes to about 0.0014, which rounds to zero.
    const Case cases[] = {
        {120.0f, 88200, 44100.0, 4, 2.0f},  // one beat a slice
        {170.0f, 124518, 44100.0, 8, 2.0f}, // two bars of a 170 break in eighths
        {97.0f, 96000, 48000.0, 3, 2.25f},  // 1.078 beats: 2.156, nearest quarter 2.25
        {60.0f, 441000, 44100.0, 1, 16.0f}, // ten beats: clamped to the range
        {120.0f, 1000, 44100.0, 64, 5.0f},  // too short to round to a quarter: unchanged
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // Only the length and the rate enter the calculation, so the buffer is left unfilled and
        // nothing is rendered.
        player().installBuffer(std::make_shared<juce::AudioBuffer<float>>(2, c.frames), c.rate);
        player().resetSlicesEvenly(c.slices);
        harness.set(Param::sourceBPM, c.bpm);
        // A starting value that only the last case expects, so a result left over from before
        // cannot pass in the others.
        harness.set(Param::sequencerStepDuration, 5.0f);
        loader->updateSequencerStepDurationFromSlices();
        EXPECT_FLOAT_EQ(params().value(Param::sequencerStepDuration), c.expected);
    }
}

TEST_F(SampleLoadControllerTest, ExampleBreakLoadsWithoutAFileAndIsNotStored)
{
    loader->loadExampleBreak();
    // No wait is needed: the example is installed before loadExampleBreak returns.
    EXPECT_FALSE(loader->isBusy());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front().file, juce::File());
    EXPECT_EQ(loaded.front().displayName, "example break");
    EXPECT_TRUE(loader->getCurrentFilePath().isEmpty());
    EXPECT_FLOAT_EQ(params().value(Param::sourceBPM), 120.0f);
    EXPECT_EQ(player().getNumSlices(), 8);
    render(8 * blockSize);
    EXPECT_TRUE(playerIsPlaying());
    EXPECT_GT(recentPeak(8 * blockSize), 0.01f);

    // With no current file there is nothing to store the state under, so even an urgent request
    // leaves nothing pending and the store directory stays empty.
    loader->scheduleSaveFileState(true);
    EXPECT_FALSE(loader->getSliceStore().isSavePending());
    EXPECT_TRUE(stores.sliceDir().findChildFiles(juce::File::findFiles, false).isEmpty());
}

TEST_F(SampleLoadControllerTest, LoadingTheLoadedFileAgainKeepsItsLatestEdits)
{
    const auto file = wav("edited.wav", 88200);
    harness.loadTestBreak(); // stopped: the edit's save waits a second
    ASSERT_TRUE(loadAndWait(file));
    // Clears any save left by the load, so that the pending one checked below belongs to the edit.
    loader->getSliceStore().saveImmediately();

    const std::vector<float> edited{0.0f, 0.3f, 0.65f, 1.0f};
    player().setSlicePositions(edited);
    loader->scheduleSaveFileState(false);
    // The edit must still be waiting at this point; once it was written, the reload would prove
    // nothing about pending saves.
    ASSERT_TRUE(loader->getSliceStore().isSavePending());

    ASSERT_TRUE(loadAndWait(file));
    // The reload has to see the pending edit and not the older entry that was on disk when it
    // began.
    EXPECT_EQ(player().getSlicePositions(), edited);
}

// A break dropped a moment before the host recalls a session must not replace the restored break
// when it finishes loading, whether it was still decoding or waiting for its render.
TEST_F(SampleLoadControllerTest, AHostRestoreSupersedesTheLoadInFlight)
{
    for (const bool preserve : {false, true})
    {
        SCOPED_TRACE(preserve ? "waiting for its render" : "decoding");
        // Pitch preservation with a target tempo that may differ from the file's adds a render
        // after decoding, which makes the second round wait at a later stage.
        harness.set(Param::pitchPreserve, preserve ? 1.0f : 0.0f);
        harness.set(Param::targetBPM, 140.0f);
        // Twenty seconds of audio keep the load busy for a while; the recalled file has 3 s, so
        // the buffer length tells which of them won.
        const auto dropped = wav(preserve ? "dropped_render.wav" : "dropped.wav", 44100 * 20, 220.0);
        const auto recalled = wav("recalled.wav", 44100 * 3, 440.0);

        // A second processor serves only to produce the session state, which carries the path of
        // the recalled file.
        VorloAudioProcessor saved;
        saved.setLastLoadedFilePath(recalled.getFullPathName());
        juce::MemoryBlock state;
        saved.getStateInformation(state);

        ASSERT_TRUE(loader->attemptFilePreload(dropped));
        // No messages are pumped after the load starts, so the restore comes while it is still in
        // flight. The restored buffer is read straight afterwards, so the restore has to finish
        // within this call.
        harness.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        const auto restoredBuffer = player().getBuffer();
        ASSERT_NE(restoredBuffer, nullptr);
        ASSERT_EQ(restoredBuffer->getNumSamples(), 44100 * 3);

        ASSERT_TRUE(runUntil([this] { return !loader->isBusy(); }));
        // Gives a superseded result more blocks in which to show up before the path and length are
        // checked again.
        render(8 * blockSize);
        EXPECT_EQ(harness.processor->getLastLoadedFilePath(), recalled.getFullPathName());
        EXPECT_EQ(player().getBuffer()->getNumSamples(), 44100 * 3);
    }
}
