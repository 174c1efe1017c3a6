// The instrument with no window, as a host runs it: an audio device renders on its own thread, the
// message loop is pumped, and the session works from the processor's timer alone.
#include "processor/InstrumentSession.h"
#include "loading/SlicePersistence.h"
#include "presets/ParameterCapture.h"
#include "presets/PresetManager.h"
#include "processor/VorloAudioProcessor.h"
#include "support/AudioDeviceThread.h"
#include "support/MessagePump.h"
#include "support/NamedPipe.h"
#include "support/SyntheticAudio.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
constexpr double rate = 48000.0;

struct ClosedInstrument
{
    TempStoreDirectories stores;
    ScopedEnvironmentVariable home{"HOME", stores.root().path().getFullPathName()};
    juce::File folder = stores.root().file("breaks");
    std::unique_ptr<VorloAudioProcessor> processor = std::make_unique<VorloAudioProcessor>();
    // Refers into the processor above, so the processor must not be replaced while a test uses the
    // session.
    InstrumentSession& session = processor->getSession();
    std::unique_ptr<AudioDeviceThread> device;

    // Leaves the instrument playing b.wav, the middle file, so that it has a neighbour on both
    // sides for the navigator and the tunnel. The files must exist before the first load, and the
    // processor must be prepared before the device thread starts to render it.
    ClosedInstrument()
    {
        folder.createDirectory();
        // a.wav, b.wav, c.wav: drum breaks of 2, 3 and 4 bars, so each is known by its length.
        for (int bars = 2; bars <= 4; ++bars)
        {
            // A bar of four beats at 120 BPM lasts 2 seconds, hence bars * 2.0: the files are 4, 6
            // and 8 seconds long.
            const auto audio =
                SyntheticAudio::drumBreak(SyntheticAudio::basicBeat(120.0, bars), rate, bars * 2.0, 2);
            TestAudioFile::write(file(bars - 2), audio, rate);
        }
        // JUCE's prepareToPlay does not store the rate and block size in the base class; this call
        // does, so that getSampleRate() and getBlockSize() answer correctly.
        processor->setRateAndBufferSizeDetails(rate, AudioDeviceThread::blockSize);
        processor->prepareToPlay(rate, AudioDeviceThread::blockSize);
        device = std::make_unique<AudioDeviceThread>(*processor);
        load(file(1));
    }

    // The device thread works on a reference to the processor, so it goes before any other member.
    ~ClosedInstrument() { device.reset(); }

    // As the settings panel's switch does.
    void snapHandEdits(bool snap)
    {
        PresetPanelState panel;
        session.attachPanel(&panel);
        auto settings = panel.getOnsetSettings();
        settings.snapHandEdits = snap;
        panel.showOnsetSettings(settings);
        session.panelSettingsChanged();
        session.attachPanel(nullptr);
    }

    juce::File file(int index) const
    {
        // Index 0 gives a.wav, 1 gives b.wav and 2 gives c.wav; the sum is a character code, which
        // charToString turns back into a letter.
        return folder.getChildFile(juce::String::charToString('a' + index) + ".wav");
    }

    // A function of its own because ASSERT_ macros return from the function they stand in and
    // cannot be used in a constructor. A failure here ends only this load; the caller runs on.
    void load(const juce::File& f)
    {
        // A true result only says that the load was taken on. It finishes while messages are
        // pumped, so the path is checked after the wait.
        ASSERT_TRUE(session.attemptFilePreload(f));
        pumpMessagesUntil([&] { return !session.isLoading(); }, 10000);
        ASSERT_EQ(session.getCurrentFilePath(), f.getFullPathName());
    }

    void set(Param p, float plain) { processor->params().setNotifyingHost(p, plain); }
    float value(Param p) const { return processor->params().value(p); }
    WindowRequests& requests() { return processor->getWindowRequests(); }
    std::vector<float> slices() const { return processor->getPlayer().getSlicePositions(); }
    // Measures against the player's own slice count, so any number of equal slices counts as even.
    bool evenlySliced() const
    {
        return SliceEditController::isEvenDivision(slices(), processor->getPlayer().getNumSlices());
    }
};

// Asks the condition once more after pumping, so the result says whether it holds now and not
// merely whether the time ran out. The condition is called repeatedly and must have no side
// effects.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    pumpMessagesUntil(done, timeoutMs);
    return done();
}
} // namespace

// What a host, a learned controller or BREAK's dice ask of an instrument whose window is closed.
TEST(InstrumentSession, WorksWithTheWindowClosed)
{
    struct Case
    {
        const char* name;
        std::function<void(ClosedInstrument&)> check;
    };
    const Case cases[] = {
        {"the host switches PRESERVE on: the break plays at the project tempo after its render",
         [](ClosedInstrument& i)
         {
             const int length = i.processor->getPlayer().getBufferLength();
             i.set(Param::sourceBPM, 120.0f);
             i.set(Param::targetBPM, 90.0f);
             i.set(Param::pitchPreserve, 1.0f);
             EXPECT_TRUE(
                 waitFor([&] { return i.processor->getPlayer().getBufferLength() != length; }, 20000));
             EXPECT_NEAR(i.processor->getPlayer().getBufferLength(), length * 120.0 / 90.0, length * 0.01);
             EXPECT_TRUE(i.processor->getPlayer().getPlaybackSnapshot().buffers.stretchedActive);
         }},
        {"a controller asks for AUTO: the slices move onto the hits",
         [](ClosedInstrument& i)
         {
             ASSERT_TRUE(i.evenlySliced());
             i.requests().autoSliceRequested = true;
             EXPECT_TRUE(waitFor([&] { return !i.evenlySliced() && !i.session.isAutoSlicing(); }, 20000));
         }},
        {"a controller asks for EVEN: edited slices are even again",
         [](ClosedInstrument& i)
         {
             i.session.addMarker(0.3f);
             ASSERT_FALSE(i.evenlySliced());
             i.requests().evenSlicesRequested = true;
             EXPECT_TRUE(waitFor([&] { return i.evenlySliced(); }, 2000));
         }},
        {"a controller moves the file navigator to its end: the last file loads",
         [](ClosedInstrument& i)
         {
             i.requests().fileNavigatorValue = 1.0f;
             i.requests().fileNavigatorRequested = true;
             EXPECT_TRUE(waitFor(
                 [&] { return i.session.getCurrentFilePath() == i.file(2).getFullPathName(); }, 10000));
         }},
        {"BREAK's tunnel goes to a neighbour and comes back",
         [](ClosedInstrument& i)
         {
             i.set(Param::tunnelDistance, 1.0f);
             i.set(Param::tunnelDurationMs, 3000.0f); // the neighbour has loaded long before, even under TSan
             const auto home = i.session.getCurrentFilePath();
             i.requests().tunnelRequested = true;
             EXPECT_TRUE(waitFor([&] { return i.session.isTunnelActive(); }, 2000));
             EXPECT_TRUE(waitFor(
                 [&] { return !i.session.isLoading() && i.session.getCurrentFilePath() != home; }, 10000));
             EXPECT_TRUE(waitFor([&] { return !i.session.isTunnelActive(); }, 10000));
             EXPECT_TRUE(waitFor(
                 [&] { return !i.session.isLoading() && i.session.getCurrentFilePath() == home; }, 10000));
         }},
        {"a file loaded during a tunnel cancels its return",
         [](ClosedInstrument& i)
         {
             i.set(Param::tunnelDistance, 1.0f);
             i.set(Param::tunnelDurationMs, static_cast<float>(TunnelController::shortestTimedTunnelMs));
             i.requests().tunnelRequested = true;
             ASSERT_TRUE(waitFor([&] { return i.session.isTunnelActive() && !i.session.isLoading(); }, 5000));
             i.load(i.file(0));
             EXPECT_TRUE(waitFor([&] { return !i.session.isTunnelActive(); }, 10000));
             pumpMessages(500);
             EXPECT_EQ(i.session.getCurrentFilePath(), i.file(0).getFullPathName());
         }},
        {"a parameter change reaches the active slot and the file's own store",
         [](ClosedInstrument& i)
         {
             i.set(Param::rate, 2.5f);
             i.set(Param::playbackMode, 3.0f);
             const auto slotRate = [&]
             {
                 const auto data =
                     PresetManager::deserializePreset(i.processor->getInstancePresets().copyPresetSlot(1));
                 if (!data.has_value())
                     return 0.0f;
                 for (const auto& param : data->parameterTree)
                     if (param["id"].toString() == "rate")
                         return static_cast<float>(param["actualValue"]);
                 return 0.0f;
             };
             EXPECT_TRUE(waitFor([&] { return std::abs(slotRate() - 2.5f) < 0.01f; }, 2000));
             SlicePersistence::SavedState stored;
             EXPECT_TRUE(waitFor(
                 [&]
                 {
                     return SlicePersistence::loadState(i.session.getCurrentFileHash(), stored) &&
                            static_cast<int>(stored.parameterState["playbackMode"]) == 3;
                 },
                 8000));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClosedInstrument instrument;
        c.check(instrument);
    }
}

// A restore while the audio runs keeps the slices the state brought, whatever the slice count
// parameter said before, and slices AUTO found stay where it put them.
TEST(InstrumentSession, SlicesFromARestoreOrFromAutoSurviveSecondsOfAudio)
{
    ClosedInstrument source;
    source.session.addMarker(0.33f);
    source.session.removeMarker(5);
    source.session.removeMarker(9);
    const auto edited = source.slices();
    juce::MemoryBlock state;
    source.processor->getStateInformation(state);

    // The state names b.wav in the folder of source, so source has to stay alive while restored
    // loads from there.
    ClosedInstrument restored;
    restored.set(Param::numSlices, 32.0f);
    // Lets the count of 32 take effect first; the restore then has something to override.
    pumpMessages(200);
    restored.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // Two seconds of timer ticks and audio blocks, so that a late reaction to the slice count
    // would show in the comparison.
    pumpMessages(2000);
    EXPECT_EQ(restored.slices(), edited);
    EXPECT_EQ(restored.session.getCurrentFilePath(), source.session.getCurrentFilePath());
    EXPECT_EQ(restored.session.getCurrentFileHash(), source.session.getCurrentFileHash());

    restored.session.autoSlice();
    ASSERT_TRUE(waitFor([&] { return !restored.session.isAutoSlicing(); }, 20000));
    const auto detected = restored.slices();
    pumpMessages(2000);
    EXPECT_EQ(restored.slices(), detected);
}

// A restore made on another thread is taken up at the next tick; a load dropped a moment before it
// never lands over it.
TEST(InstrumentSession, ARestoreSupersedesALoadInFlightWhateverThreadItComesOn)
{
    ClosedInstrument source;
    juce::MemoryBlock state;
    source.processor->getStateInformation(state);

    ClosedInstrument i;
    // Starts from a.wav with c.wav on its way, so only the restore can lead to b.wav.
    i.load(i.file(0));
    ASSERT_TRUE(i.session.attemptFilePreload(i.file(2)));
    std::thread host(
        [&] { i.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize())); });
    // Joined without pumping, so setStateInformation has to return without any help from the
    // message loop.
    host.join();
    pumpMessagesUntil([&] { return !i.session.isLoading(); }, 10000);
    // Loading may already have ended before the tick that takes the restore up, and a late c.wav
    // would also land in this time.
    pumpMessages(300);
    EXPECT_EQ(i.session.getCurrentFilePath(), source.session.getCurrentFilePath());
    EXPECT_EQ(i.session.getCurrentFileHash(), source.session.getCurrentFileHash());
    EXPECT_EQ(i.session.getDisplayName(), "b.wav");
    EXPECT_EQ(i.processor->getPlayer().getBufferLength(), source.processor->getPlayer().getBufferLength());
}

// A slice edit made while the next file waits for its render belongs to the break that still
// plays: it is stored under that file, with that file's own settings.
TEST(InstrumentSession, EditsWhileALoadWaitsForItsRenderAreStoredUnderThePlayingFile)
{
    ClosedInstrument i;
    const auto playingHash = i.session.getCurrentFileHash();
    const auto playingTempo = i.value(Param::sourceBPM);
    // One minute of stereo tone, 2880000 samples per channel, keeps the render going long enough
    // for the edit below to fall inside it.
    const auto slow = i.stores.root().file("slow_70bpm.wav");
    ASSERT_TRUE(
        TestAudioFile::write(slow, TestAudioFile::makeTone(2, static_cast<int>(rate) * 60, rate), rate));
    i.set(Param::targetBPM, 140.0f);
    i.set(Param::pitchPreserve, 1.0f);
    // If this render were still running, isRendering() below could be true for the old break and
    // not for the new file.
    pumpMessagesUntil([&] { return !i.session.isRendering(); }, 20000); // the playing break's own render

    ASSERT_TRUE(i.session.attemptFilePreload(slow));
    // Both flags together mean that the new file is waiting for its render while the old break
    // still plays.
    ASSERT_TRUE(waitFor([&] { return i.session.isRendering() && i.session.isLoading(); }, 20000));
    i.session.addMarker(0.37f);
    const auto edited = i.slices();
    ASSERT_TRUE(waitFor([&] { return !i.session.isLoading(); }, 60000));
    ASSERT_EQ(i.session.getCurrentFilePath(), slow.getFullPathName());

    SlicePersistence::SavedState stored;
    EXPECT_TRUE(waitFor(
        [&] { return SlicePersistence::loadState(playingHash, stored) && stored.slicePositions == edited; },
        8000));
    // The slow file's tempo here would mean that the edit was stored with the settings of the
    // incoming file.
    EXPECT_FLOAT_EQ(static_cast<float>(stored.parameterState["sourceBPM"]), playingTempo);
}

// A session naming a FIFO: the restore refuses it before any open, so the host's thread returns at
// once, and the session takes the path up without reading it (nothing hashes it).
TEST(InstrumentSession, ARestoredPathThatIsNoRegularFileIsRefusedBeforeAnyOpen)
{
    ClosedInstrument i;
    const NamedPipe pipe(i.stores.root().file("pipe.wav"));
    ASSERT_TRUE(pipe.wasCreated());
    // Never loads anything; it only serves to write a state that names the pipe.
    VorloAudioProcessor saved;
    saved.setLastLoadedFilePath(pipe.path().getFullPathName());
    juce::MemoryBlock state;
    saved.getStateInformation(state);
    // Kept to compare with the buffer after the restore: equality shows that nothing replaced it.
    const auto playing = i.processor->getPlayer().getBuffer();

    std::atomic<bool> restored{false};
    std::thread host(
        [&]
        {
            i.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            restored = true;
        });
    const bool returned = waitFor([&] { return restored.load(); }, 3000);
    // Opening a FIFO for reading blocks until a writer opens it. Releasing the reader lets the
    // test fail with a message; otherwise join() would wait for ever.
    if (!returned)
        pipe.releaseReadersUntil([&] { return restored.load(); }, 10000);
    host.join();
    EXPECT_TRUE(returned) << "the restore opened the FIFO and waited for a writer";

    pumpMessages(200); // the session takes the restore up at its next tick
    EXPECT_EQ(i.session.getCurrentFilePath(), pipe.path().getFullPathName());
    EXPECT_TRUE(i.session.getCurrentFileHash().isEmpty());
    EXPECT_EQ(i.processor->getPlayer().getBuffer(), playing) << "the playing break stays";
}

// Undo belongs to the break it was made on: every load starts afresh, even of the same file, but a
// tunnel that jumps away and back brings the history along. Changes nobody made in the window are
// no steps of their own.
TEST(InstrumentSession, EachLoadStartsANewSliceHistoryButATunnelComesBackToItsOwn)
{
    struct Case
    {
        const char* name;
        std::function<void(ClosedInstrument&)> act;
        bool undoable;
    };
    const Case cases[] = {
        {"another file is dropped", [](ClosedInstrument& i) { i.load(i.file(0)); }, false},
        {"the same file is loaded again", [](ClosedInstrument& i) { i.load(i.file(1)); }, false},
        {"a step through the folder",
         [](ClosedInstrument& i)
         {
             i.session.stepThroughFolder(1);
             ASSERT_TRUE(waitFor(
                 [&] {
                     return !i.session.isLoading() &&
                            i.session.getCurrentFilePath() == i.file(2).getFullPathName();
                 },
                 10000));
         },
         false},
        {"a host restore of the same break",
         [](ClosedInstrument& i)
         {
             juce::MemoryBlock state;
             i.processor->getStateInformation(state);
             i.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
             pumpMessages(200);
         },
         false},
        {"a tunnel there and back",
         [](ClosedInstrument& i)
         {
             const auto home = i.session.getCurrentFilePath();
             i.set(Param::tunnelEnabled, 1.0f);
             ASSERT_TRUE(waitFor(
                 [&] { return !i.session.isLoading() && i.session.getCurrentFilePath() != home; }, 10000));
             EXPECT_FALSE(i.session.getSliceHistory().canUndo()); // nothing was edited on this break
             i.set(Param::tunnelEnabled, 0.0f);
             ASSERT_TRUE(waitFor(
                 [&] { return !i.session.isLoading() && i.session.getCurrentFilePath() == home; }, 10000));
         },
         true},
        {"the host automates the slice count",
         [](ClosedInstrument& i)
         {
             i.set(Param::numSlices, 6.0f);
             ASSERT_TRUE(waitFor([&] { return i.processor->getPlayer().getNumSlices() == 6; }, 2000));
         },
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClosedInstrument i;
        const auto loaded = i.slices();
        i.session.addMarker(0.3f);
        ASSERT_EQ(i.slices().size(), loaded.size() + 1);
        ASSERT_TRUE(i.session.getSliceHistory().canUndo());

        c.act(i);
        EXPECT_EQ(i.session.getSliceHistory().canUndo(), c.undoable);
        EXPECT_EQ(i.session.undoSliceEdit(), c.undoable);
        if (c.undoable)
        {
            // Back to the slices before the add, not those of the automation or the tunnel's break.
            EXPECT_EQ(i.slices(), loaded);
            EXPECT_EQ(i.processor->params().asInt(Param::numSlices), static_cast<int>(loaded.size()) - 1);
            EXPECT_FALSE(i.session.getSliceHistory().canUndo());
        }
    }
}

// A count typed over detected slices detects them again; meanwhile the audio thread divides the
// new count evenly. The whole of it is one step, which goes back to the detected slices.
TEST(InstrumentSession, ACountTypedOverDetectedSlicesIsOneStep)
{
    ClosedInstrument i;
    i.session.autoSlice();
    ASSERT_TRUE(waitFor([&] { return !i.session.isAutoSlicing(); }, 20000));
    ASSERT_FALSE(i.evenlySliced());
    const auto detected = i.slices();
    const int stepsBefore = i.session.getSliceHistory().undoableSteps();

    i.session.sliceCountTyped(5.0f);
    ASSERT_TRUE(waitFor([&] { return !i.session.isAutoSlicing(); }, 20000));
    pumpMessages(100);
    ASSERT_EQ(i.processor->getPlayer().getNumSlices(), 5);
    ASSERT_FALSE(i.evenlySliced());
    const auto redetected = i.slices();
    EXPECT_EQ(i.session.getSliceHistory().undoableSteps(), stepsBefore + 1);

    ASSERT_TRUE(i.session.undoSliceEdit());
    pumpMessages(100); // blocks of the device: the restored count divides nothing
    EXPECT_EQ(i.slices(), detected);
    EXPECT_EQ(i.processor->params().asInt(Param::numSlices), static_cast<int>(detected.size()) - 1);
    ASSERT_TRUE(i.session.redoSliceEdit());
    pumpMessages(100);
    EXPECT_EQ(i.slices(), redetected);
}

// A drag may put a boundary closer to its neighbour than a new map would keep; undoing the next
// edit brings it back as it was.
TEST(InstrumentSession, UndoBringsBackADraggedMapAsItWas)
{
    ClosedInstrument i;
    i.snapHandEdits(false);
    const auto loaded = i.slices();
    ASSERT_GE(loaded.size(), 4u);
    for (float to : {loaded[2] - 0.01f, loaded[1] + 0.001f}) // 1 ms of a 4 s break past its neighbour
        i.session.moveMarker(2, to);
    i.session.markerDragEnded();
    const auto dragged = i.slices();
    ASSERT_FLOAT_EQ(dragged[2], loaded[1] + 0.001f);

    i.session.addMarker(0.97f);
    ASSERT_NE(i.slices(), dragged);
    struct Step
    {
        bool undo;
        std::vector<float> expected;
    };
    const Step steps[] = {{true, dragged}, {true, loaded}, {false, dragged}};
    for (const auto& step : steps)
    {
        ASSERT_TRUE(step.undo ? i.session.undoSliceEdit() : i.session.redoSliceEdit());
        EXPECT_EQ(i.slices(), step.expected);
    }
}
