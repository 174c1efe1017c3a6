#include "processor/ParameterTable.h"
#include "processor/VorloAudioProcessor.h"
#include "support/AudioDeviceThread.h"
#include "support/MessagePump.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
using Control = CCLearnManager::ControlID;

// A host as JUCE's VST3 host is to a plug-in whose message thread is not the host's (any Linux
// host before the window opens): what the instance reports from its own thread the host keeps,
// the latest value of each parameter, and hands back to the instance at its next tick, on the
// host's thread. Reports made while the host is inside its own restore call are not heard.
class EchoingHost : private juce::AudioProcessorListener
{
public:
    explicit EchoingHost(VorloAudioProcessor& p) : processor(p) { processor.addListener(this); }
    ~EchoingHost() override { processor.removeListener(this); }

    void restore(const juce::MemoryBlock& state)
    {
        restoring = true;
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        restoring = false;
    }

    // The host's tick: every value it holds goes back to the instance.
    void tick()
    {
        std::map<int, float> due;
        {
            const std::lock_guard<std::mutex> hold(lock);
            due.swap(held);
        }
        applyingOn = std::this_thread::get_id();
        for (const auto& [index, value] : due)
            if (auto* parameter = processor.getParameters()[index]; parameter->getValue() != value)
                parameter->setValueNotifyingHost(value);
        applyingOn = std::thread::id();
    }

    // JUCE's VST3 host hands back what it holds just before it asks for the state.
    juce::MemoryBlock save()
    {
        tick();
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        return state;
    }

    std::optional<float> holds(Param p) const
    {
        const std::lock_guard<std::mutex> hold(lock);
        const auto it = held.find(processor.params().parameter(p)->getParameterIndex());
        return it != held.end() ? std::optional<float>(it->second) : std::nullopt;
    }

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        if (restoring || applyingOn.load() == std::this_thread::get_id())
            return;
        const std::lock_guard<std::mutex> hold(lock);
        held[index] = value;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    VorloAudioProcessor& processor;
    mutable std::mutex lock;
    std::map<int, float> held;
    std::atomic<bool> restoring{false};
    std::atomic<std::thread::id> applyingOn{};
};

// A saved session: a break with four slices and the parameters given.
juce::MemoryBlock sessionState(const juce::File& sample, const juce::String& parameters)
{
    juce::MemoryBlock block;
    if (auto element =
            juce::parseXML("<VorloParams stateFormatVersion=\"1\">" + parameters + "</VorloParams>"))
    {
        element->setAttribute("loadedFile", sample.getFullPathName());
        element->setAttribute("slicePositions", "0,0.2,0.45,0.7,1");
        juce::AudioProcessor::copyXmlToBinary(*element, block);
    }
    return block;
}

void learnController(VorloAudioProcessor& processor, Control control, int cc)
{
    juce::ValueTree mappings("CCMappings");
    juce::ValueTree mapping("Mapping");
    mapping.setProperty("control", static_cast<int>(control), nullptr);
    mapping.setProperty("cc", cc, nullptr);
    mappings.appendChild(mapping, nullptr);
    processor.getCCLearnManager().setState(mappings);
}

float normalised(VorloAudioProcessor& processor, Param p, float realValue)
{
    return processor.params().parameter(p)->convertTo0to1(realValue);
}

void setParameter(VorloAudioProcessor& processor, Param p, float realValue)
{
    auto* parameter = processor.params().parameter(p);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
}

// The plain value a saved state holds for a parameter.
float savedValue(const juce::MemoryBlock& state, Param p)
{
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    const auto* element = xml != nullptr ? xml->getChildByAttribute("id", parameterId(p)) : nullptr;
    return element != nullptr ? static_cast<float>(element->getDoubleAttribute("value", -1000.0)) : -1000.0f;
}

// What the host does after its restore.
enum class AfterTheRestore
{
    playsThenHandsBack, // the audio and both message loops run; then the host stops the audio and ticks
    savesAtOnce,        // the host saves straight away, handing back what it holds first
};

struct ReportCase
{
    const char* name;
    Param param;
    // The old session, as the host already knows it.
    std::function<void(VorloAudioProcessor&)> oldSession;
    // What then makes the audio thread move the parameter, which the instance reports.
    std::function<void(AudioDeviceThread&)> report;
    float reported; // real value
    juce::String restoredParameters;
    float restored; // real value
};
} // namespace

// The instance reports a change of its own from its message thread just before the host restores
// a session on another thread; the host still holds the report and hands it back after the
// restore. The restore must win: the host has to hear the restored value after the old report.
TEST(ReportsBeforeARestore, NeverLandOverTheRestoredSessionWhenTheHostHandsThemBack)
{
    const TempStoreDirectories dirs;
    const auto sample = dirs.root().file("break.wav");
    ASSERT_TRUE(TestAudioFile::write(sample, TestAudioFile::makeTone(2, 2 * 44100), 44100.0));
    const std::vector<ReportCase> cases{
        {"the step count, moved to follow the old session's 12-step JOLT pattern", Param::sequencerNumSteps,
         [](VorloAudioProcessor& processor)
         {
             setParameter(processor, Param::numSlices, 4.0f);
             setParameter(processor, Param::joltKnobMode, 12.0f);
         },
         [](AudioDeviceThread&) {}, 12.0f,
         "<PARAM id=\"joltKnobMode\" value=\"0\"/><PARAM id=\"numSlices\" value=\"4\"/>"
         "<PARAM id=\"sequencerNumSteps\" value=\"4\"/>",
         4.0f},
        {"the output volume, turned up by a learned controller", Param::outputVolume,
         [](VorloAudioProcessor& processor) { learnController(processor, Control::volume, 7); },
         [](AudioDeviceThread& device) { device.sendShortMessage(0xb0, 7, 127); }, 24.0f,
         "<PARAM id=\"numSlices\" value=\"4\"/><PARAM id=\"outputVolume\" value=\"-6\"/>", -6.0f},
        {"the sequencer, started by MIDI", Param::sequencerEnabled,
         [](VorloAudioProcessor& processor) { learnController(processor, Control::startStop, 20); },
         [](AudioDeviceThread& device) { device.sendShortMessage(0xb0, 20, 127); }, 1.0f,
         "<PARAM id=\"numSlices\" value=\"4\"/><PARAM id=\"sequencerEnabled\" value=\"0\"/>", 0.0f},
    };

    for (const auto after : {AfterTheRestore::playsThenHandsBack, AfterTheRestore::savesAtOnce})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(after == AfterTheRestore::savesAtOnce ? "saved at once"
                                                               : "played, then handed back");
            VorloAudioProcessor processor;
            processor.prepareToPlay(48000.0, AudioDeviceThread::blockSize);
            c.oldSession(processor);
            EchoingHost host(processor);
            const auto reported = normalised(processor, c.param, c.reported);
            const auto restored = normalised(processor, c.param, c.restored);
            {
                AudioDeviceThread device(processor);
                c.report(device);
                pumpMessagesUntil([&] { return host.holds(c.param) == reported; }, 5000);
                ASSERT_EQ(host.holds(c.param), reported) << "the host never heard the old session's value";

                std::thread hostThread([&] { host.restore(sessionState(sample, c.restoredParameters)); });
                hostThread.join();
                ASSERT_NEAR(processor.params().value(c.param), c.restored, 1e-4f) << "the restore itself";

                if (after == AfterTheRestore::savesAtOnce)
                {
                    juce::MemoryBlock saved;
                    std::thread saving([&] { saved = host.save(); });
                    saving.join();
                    EXPECT_NEAR(savedValue(saved, c.param), c.restored, 1e-4f) << "the saved session";
                }
                // The instance plays and runs its message loop, as in a host, before the host
                // stops the audio.
                pumpMessages(300);
            }

            std::thread hostTick([&] { host.tick(); });
            hostTick.join();
            pumpMessages(300);
            EXPECT_NEAR(processor.params().value(c.param), c.restored, 1e-4f);
            EXPECT_NEAR(host.holds(c.param).value_or(restored), restored, 1e-6f)
                << "the host would hand back an old value later";
        }
}

// The host restores a long break on a thread of its own while a learned controller keeps moving
// the volume and the message thread keeps draining: what blocks queued before the restore ended
// belongs to the old session, even when a drain comes while the restore still runs.
TEST(ReportsBeforeARestore, NoneReachesTheParametersWhileTheRestoreRuns)
{
    const TempStoreDirectories dirs;
    const auto sample = dirs.root().file("long break.flac");
    ASSERT_TRUE(TestAudioFile::write(sample, TestAudioFile::makeTone(2, 150 * 44100), 44100.0));
    const auto state = sessionState(sample, "<PARAM id=\"numSlices\" value=\"4\"/>"
                                            "<PARAM id=\"outputVolume\" value=\"-6\"/>");

    VorloAudioProcessor processor;
    processor.prepareToPlay(48000.0, AudioDeviceThread::blockSize);
    learnController(processor, Control::volume, 7);
    AudioDeviceThread device(processor);
    std::atomic<bool> restored{false};
    const auto started = juce::Time::getMillisecondCounterHiRes();
    std::thread hostThread(
        [&]
        {
            processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            restored = true;
        });
    // For its first 20 ms the controller keeps turning the volume up and the message thread keeps
    // draining; the break takes far longer to load, so every message lands in a block of the
    // restore.
    constexpr double sendingMs = 20.0;
    while (!restored.load())
    {
        if (juce::Time::getMillisecondCounterHiRes() - started < sendingMs)
            device.sendShortMessage(0xb0, 7, 127);
        processor.processDeferredChanges();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto restoreMs = juce::Time::getMillisecondCounterHiRes() - started;
    hostThread.join();
    pumpMessages(200);

    ASSERT_GT(restoreMs, 2.0 * sendingMs) << "the restore was too quick to take in every message";
    EXPECT_NEAR(processor.params().value(Param::outputVolume), -6.0f, 1e-4f);
}
