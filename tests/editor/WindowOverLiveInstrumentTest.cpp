// The window over an instrument that plays: opening it changes nothing, and what the host does
// while it is open shows in it.
#include "editor/VorloAudioProcessorEditor.h"
#include "presets/CCLearnManager.h"
#include "processor/VorloAudioProcessor.h"
#include "support/AudioDeviceThread.h"
#include "support/MessagePump.h"
#include "support/ParameterValueCases.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;

struct LiveInstrument
{
    TempStoreDirectories stores;
    ScopedEnvironmentVariable home{"HOME", stores.root().path().getFullPathName()};
    std::unique_ptr<VorloAudioProcessor> processor = std::make_unique<VorloAudioProcessor>();
    std::unique_ptr<AudioDeviceThread> device;

    LiveInstrument()
    {
        processor->setRateAndBufferSizeDetails(rate, AudioDeviceThread::blockSize);
        processor->prepareToPlay(rate, AudioDeviceThread::blockSize);
        device = std::make_unique<AudioDeviceThread>(*processor);
    }
    ~LiveInstrument() { device.reset(); }

    juce::File writeBreak(const juce::String& name, int seconds)
    {
        const auto file = stores.root().file(name);
        TestAudioFile::write(file, TestAudioFile::makeTone(2, static_cast<int>(rate) * seconds, rate), rate);
        return file;
    }

    void load(const juce::File& file)
    {
        auto& session = processor->getSession();
        ASSERT_TRUE(session.attemptFilePreload(file));
        pumpMessagesUntil([&] { return !session.isLoading(); }, 10000);
    }
};
} // namespace

// What the host, a learned controller and learning did while the window was closed all survive
// opening and reopening it, and the host hears nothing from it.
TEST(WindowOverLiveInstrument, OpeningAndReopeningChangesNothing)
{
    LiveInstrument live;
    live.load(live.writeBreak("break.wav", 2));
    auto& params = live.processor->params();
    params.setNotifyingHost(Param::rate, 0.7f);         // the host
    params.setNotifyingHost(Param::breakAmount, 80.0f); // a learned controller
    // The sequencer stays off: BREAK's dice would tell the host of every effect they throw. That
    // opening keeps a running sequencer running is the editor controls' test.
    auto& learn = live.processor->getCCLearnManager();
    learn.beginLearning(CCLearnManager::ControlID::rateDial);
    learn.assignLearnedController(21); // a mapping learned with the window closed
    pumpMessages(300);
    ASSERT_EQ(learn.getMappedController(CCLearnManager::ControlID::rateDial), 21);

    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE(opening == 0 ? "opening" : "reopening");
        HostNotificationCounter host(*live.processor);
        {
            VorloAudioProcessorEditor window(*live.processor);
            pumpMessages(400);
            EXPECT_EQ(window.shownFileName(), "break.wav");
        }
        pumpMessages(200);
        EXPECT_EQ(host.count.load(), 0) << "last: parameter " << host.lastIndex.load();
        EXPECT_NEAR(params.value(Param::rate), 0.7f, 0.001f);
        EXPECT_NEAR(params.value(Param::breakAmount), 80.0f, 0.01f);
        EXPECT_EQ(learn.getMappedController(CCLearnManager::ControlID::rateDial), 21);
    }
}

// A host restore while the window is open: the window shows the restored break, its markers and
// name, and later slice edits are stored under the restored file's hash.
TEST(WindowOverLiveInstrument, AHostRestoreWhileOpenIsShown)
{
    LiveInstrument saved;
    saved.load(saved.writeBreak("restored.wav", 3));
    saved.processor->getSession().addMarker(0.41f);
    juce::MemoryBlock state;
    saved.processor->getStateInformation(state);

    LiveInstrument live;
    live.load(live.writeBreak("before.wav", 2));
    VorloAudioProcessorEditor window(*live.processor);
    pumpMessages(100);
    ASSERT_EQ(window.shownFileName(), "before.wav");

    live.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    pumpMessages(200);
    const auto& session = live.processor->getSession();
    EXPECT_EQ(window.shownFileName(), "restored.wav");
    EXPECT_EQ(window.getCurrentFilePath(), saved.processor->getSession().getCurrentFilePath());
    EXPECT_EQ(session.getCurrentFileHash(), saved.processor->getSession().getCurrentFileHash());
    auto* waveform = dynamic_cast<WaveformDisplay*>(window.findChildWithID("waveform"));
    ASSERT_NE(waveform, nullptr);
    EXPECT_EQ(waveform->getMarkerPositions(), live.processor->getPlayer().getSlicePositions());
    EXPECT_EQ(waveform->getMarkerPositions(), saved.processor->getPlayer().getSlicePositions());
    EXPECT_EQ(waveform->getBuffer(), live.processor->getPlayer().getBuffer());
}

// The slice map changed by the host (its count automated), with the window open: the markers follow.
TEST(WindowOverLiveInstrument, MarkersFollowASliceMapTheHostChanged)
{
    LiveInstrument live;
    live.load(live.writeBreak("break.wav", 2));
    VorloAudioProcessorEditor window(*live.processor);
    auto* waveform = dynamic_cast<WaveformDisplay*>(window.findChildWithID("waveform"));
    ASSERT_NE(waveform, nullptr);
    const auto before = waveform->getMarkerPositions();

    live.processor->params().setNotifyingHost(Param::numSlices, 6.0f);
    pumpMessagesUntil([&] { return waveform->getMarkerPositions().size() == 7; }, 2000);
    EXPECT_NE(waveform->getMarkerPositions(), before);
    EXPECT_EQ(waveform->getMarkerPositions(), live.processor->getPlayer().getSlicePositions());
    EXPECT_EQ(waveform->getMarkerPositions().size(), 7u);
}

// A tunnel begun with the window open returns home after the window has closed.
TEST(WindowOverLiveInstrument, ATunnelOutlivesTheWindow)
{
    LiveInstrument live;
    const auto folder = live.stores.root().file("breaks");
    ASSERT_TRUE(folder.createDirectory());
    for (const auto* name : {"a.wav", "b.wav", "c.wav"})
        ASSERT_TRUE(live.writeBreak("breaks/" + juce::String(name), 1).existsAsFile());
    const auto home = folder.getChildFile("b.wav");
    live.load(home);
    auto& session = live.processor->getSession();
    live.processor->params().setNotifyingHost(Param::tunnelDistance, 1.0f);
    live.processor->params().setNotifyingHost(Param::tunnelDurationMs, 600.0f);
    {
        VorloAudioProcessorEditor window(*live.processor);
        live.processor->getWindowRequests().tunnelRequested = true;
        pumpMessagesUntil([&] { return session.isTunnelActive() && !session.isLoading(); }, 5000);
        ASSERT_TRUE(session.isTunnelActive());
        ASSERT_NE(session.getCurrentFilePath(), home.getFullPathName());
    } // closed mid-tunnel
    pumpMessagesUntil([&] { return !session.isTunnelActive() && !session.isLoading(); }, 5000);
    EXPECT_FALSE(session.isTunnelActive());
    EXPECT_EQ(session.getCurrentFilePath(), home.getFullPathName());
    EXPECT_EQ(live.processor->getLastLoadedFilePath(), home.getFullPathName());
}
