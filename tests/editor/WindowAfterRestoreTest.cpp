/*
 * Builds a saved host state, restores it into a fresh processor whose audio thread is already
 * running, and compares the parameters before and after an editor window is opened. One processor
 * produces the state, which is then edited as XML to give it a break file, slice positions and,
 * for some kinds, a missing parameter or prefilled slots. A second processor restores it, so
 * nothing but the state and the file on disk passes between them. The last test needs no saved
 * state: it listens to the rendered peak to show that a running sequencer survives the opening.
 */
#include "editor/VorloAudioProcessorEditor.h"
#include "presets/PresetManager.h"
#include "support/AudioDeviceThread.h"
#include "support/MessagePump.h"
#include "support/ParameterValueCases.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
constexpr double sampleRate = 48000.0;

// How the state came to be saved. The kinds differ in what the preset slots hold and in whether
// each parameter is present, which are the things a window could act on when it opens.
enum class SavedState
{
    beforeAnyWindowOpened,
    withTheWindowsSlots,
    lackingOneParameter,
    withSlotsAnEarlierBuildFilledAtRestore
};

// Labels a failing combination in the trace. The switch returns for each enumerator, so the empty
// string is reached only by a value outside the enum.
const char* nameOf(SavedState s)
{
    switch (s)
    {
        case SavedState::beforeAnyWindowOpened:
            return "saved before any window opened";
        case SavedState::withTheWindowsSlots:
            return "saved with the window's slots";
        case SavedState::lackingOneParameter:
            return "lacking one parameter";
        case SavedState::withSlotsAnEarlierBuildFilledAtRestore:
            return "with slots an earlier build filled at restore";
    }
    return "";
}

// Takes a snapshot indexed by the Param value, in the normalised 0 to 1 form that getValue
// returns, so two snapshots can be compared entry by entry.
std::array<float, numParams> parameterValues(VorloAudioProcessor& processor)
{
    std::array<float, numParams> values{};
    for (const auto& definition : ParameterTable::all())
        values[static_cast<size_t>(definition.param)] =
            processor.params().parameter(definition.param)->getValue();
    return values;
}

// What a build before this one left in a host state it had restored from one without slots: every
// slot holding the parameter state itself, plain values and no "actualValue".
void addSlotsAnEarlierBuildFilled(juce::XmlElement& state, const juce::ValueTree& defaultParameters)
{
    juce::ValueTree presets("INSTANCE_PRESETS");
    juce::ValueTree main("MAIN_PRESETS"), cc("CC_PRESETS");
    PresetManager::PresetData defaults;
    defaults.parameterTree = defaultParameters;
    // The nodes are made anew for each slot because a ValueTree node can have only one parent.
    // Slot indices run from 1 to 8, not from 0.
    for (int slot = 1; slot <= 8; ++slot)
    {
        juce::ValueTree node("PRESET_SLOT");
        node.setProperty("index", slot, nullptr);
        node.appendChild(PresetManager::serializePreset(defaults), nullptr);
        main.appendChild(node, nullptr);
        juce::ValueTree ccNode("CC_PRESET_SLOT");
        ccNode.setProperty("index", slot, nullptr);
        juce::ValueTree ccPreset("CCPreset");
        ccPreset.appendChild(juce::ValueTree("CCMappings"), nullptr);
        ccNode.appendChild(ccPreset, nullptr);
        cc.appendChild(ccNode, nullptr);
    }
    presets.appendChild(main, nullptr);
    presets.appendChild(cc, nullptr);
    // release() hands the element over to `state`, which deletes it with its other children.
    state.addChildElement(presets.createXml().release());
}

// A host state of an instance whose every parameter is at `valueCase`, playing `breakFile`.
juce::MemoryBlock savedState(SavedState kind, ValueCase valueCase, const juce::File& breakFile)
{
    VorloAudioProcessor saving;
    saving.prepareToPlay(sampleRate, 256);
    // The window must be open before the parameters change, or it would have no changes to store.
    // It closes at the end of this block, before the state is taken.
    if (kind == SavedState::withTheWindowsSlots)
    {
        VorloAudioProcessorEditor window(saving);
        setEveryParameter(saving, valueCase);
        pumpMessages(300); // the window stores every change in its active slot
    }
    else
    {
        setEveryParameter(saving, valueCase);
    }

    juce::MemoryBlock blob;
    saving.getStateInformation(blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    // The saving processor never loaded a file, so the path and the boundaries of four even slices
    // are written into its state here.
    xml->setAttribute("loadedFile", breakFile.getFullPathName());
    xml->setAttribute("slicePositions", "0.000000,0.250000,0.500000,0.750000,1.000000");
    // Passing true deletes the element as well as detaching it.
    if (kind == SavedState::lackingOneParameter)
        xml->removeChildElement(xml->getChildByAttribute("id", "outputVolume"), true);
    // These slots hold default values while the live parameters sit at `valueCase`. A window that
    // applied its active slot on opening would therefore move every parameter whose value is not
    // the default.
    if (kind == SavedState::withSlotsAnEarlierBuildFilledAtRestore)
        addSlotsAnEarlierBuildFilled(*xml, saving.getDefaultState());

    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary(*xml, changed);
    return changed;
}
} // namespace

// A host restores an instance while its audio runs, then the user opens (and reopens) the window:
// no parameter moves and the host hears of no change, whatever the values and however the state
// was saved.
TEST(WindowAfterRestore, OpeningTheWindowMovesNoParameter)
{
    for (const auto kind :
         {SavedState::beforeAnyWindowOpened, SavedState::withTheWindowsSlots, SavedState::lackingOneParameter,
          SavedState::withSlotsAnEarlierBuildFilledAtRestore})
        for (const auto valueCase : allValueCases)
        {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", every parameter at its " + nameOf(valueCase));
            // Both objects come before any processor of this combination, so HOME already points
            // into the temporary folder when the first one is built, and they outlive them all.
            TempStoreDirectories stores;
            ScopedEnvironmentVariable home{"HOME", stores.root().path().getFullPathName()};
            const auto breakFile = stores.root().file("break.wav");
            ASSERT_TRUE(
                TestAudioFile::write(breakFile, TestAudioFile::makeTone(2, 96000, sampleRate), sampleRate));
            const auto blob = savedState(kind, valueCase, breakFile);

            VorloAudioProcessor processor;
            processor.prepareToPlay(sampleRate, AudioDeviceThread::blockSize);
            // Declared after the processor and so destroyed before it: the audio thread never
            // outlives what it plays.
            AudioDeviceThread device(processor);
            processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
            pumpMessages(200); // the processor's own follow-up of the restore reaches the host
            ASSERT_EQ(processor.getLastLoadedFilePath(), breakFile.getFullPathName());

            // The baseline is what the restore produced, not what was saved. A parameter missing
            // from the state thus counts with whatever value the restore left it.
            const auto restored = parameterValues(processor);
            // Created only after the messages of the restore have been pumped, so that the count
            // covers the openings alone.
            HostNotificationCounter notifications(processor);
            // The second round catches a change that the first window leaves behind when it closes
            // and that shows only on reopening.
            for (int opening = 0; opening < 2; ++opening)
            {
                auto window = std::make_unique<VorloAudioProcessorEditor>(processor);
                pumpMessages(200);
                window.reset();
            }
            const auto afterwards = parameterValues(processor);
            for (const auto& definition : ParameterTable::all())
            {
                const auto i = static_cast<size_t>(definition.param);
                const auto* parameter = processor.params().parameter(definition.param);
                // The comparison is exact, without a tolerance: even a rounding change from
                // storing and reloading a value counts as a move. The conversions serve only the
                // message.
                EXPECT_EQ(afterwards[i], restored[i])
                    << definition.id << " moved from " << parameter->convertFrom0to1(restored[i]) << " to "
                    << parameter->convertFrom0to1(afterwards[i]);
            }
            // Catches what the snapshots cannot: a parameter that moved and came back before the
            // second one was taken.
            EXPECT_EQ(notifications.count.load(), 0)
                << "last about parameter " << notifications.lastIndex.load();
        }
}

// In a host the music does not stop because the user looks at the instrument.
TEST(WindowAfterRestore, OpeningTheWindowLeavesARunningSequencerRunning)
{
    TempStoreDirectories stores;
    ScopedEnvironmentVariable home{"HOME", stores.root().path().getFullPathName()};
    VorloAudioProcessor processor;
    processor.prepareToPlay(sampleRate, AudioDeviceThread::blockSize);
    processor.getPlayer().installBuffer(
        std::make_shared<const juce::AudioBuffer<float>>(TestAudioFile::makeTone(2, 96000, sampleRate)),
        sampleRate);
    // The buffer is installed and the sequencer switched on before the device thread starts, so
    // its first block already has something to play.
    processor.params().setNotifyingHost(Param::sequencerEnabled, 1.0f);
    AudioDeviceThread device(processor);
    pumpMessages(300);
    // Without sound at this point the later peak check would say nothing about the window, so the
    // test stops here.
    ASSERT_GT(device.takePeak(), 0.05f) << "the sequencer should be playing";

    auto window = std::make_unique<VorloAudioProcessorEditor>(processor);
    pumpMessages(100);
    // This result is dropped on purpose: it clears the peak gathered so far, so the next reading
    // covers only the 300 ms after the window has opened.
    device.takePeak();
    pumpMessages(300);
    EXPECT_TRUE(processor.params().isOn(Param::sequencerEnabled));
    EXPECT_GT(device.takePeak(), 0.05f) << "the sequencer stopped when the window opened";
    window.reset();
}
