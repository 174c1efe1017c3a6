/*
 * Saves a processor to a host state blob, restores blobs into other processors and checks what
 * survives, from parameters, slices and the sample to mappings and preset slots. The fixture
 * writes two files with the same audio, and populate fills a processor with values that later
 * checks can tell from defaults. Blobs come from a real save, from XML wrapped by JUCE, or from
 * raw text framed by hand when the framing itself must be wrong. The last tests restore while
 * another thread renders, and there the order of waiting, restoring and draining matters.
 */
#include "loading/PreloadTestSupport.h"
#include "loading/SlicePersistence.h"
#include "presets/ParameterCapture.h"
#include "processor/VorloAudioProcessor.h"
#include "support/AudioDeviceThread.h"
#include "support/MessagePump.h"
#include "support/TempDirectory.h"
#include "support/TestAudioFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using ControlID = CCLearnManager::ControlID;

juce::MemoryBlock saveState(VorloAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

void restoreState(VorloAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Text that does not parse gives an empty block rather than a failure, so a typing error in a
// test's XML would look like an empty state.
juce::MemoryBlock blobFromXml(const juce::String& xml)
{
    juce::MemoryBlock block;
    if (auto element = juce::parseXML(xml))
        juce::AudioProcessor::copyXmlToBinary(*element, block);
    return block;
}

// Frames text as JUCE does: a four-byte marker, a four-byte length, both little-endian, then the
// text and a zero byte. The length is written as given and may disagree with the text, which
// copyXmlToBinary could not produce.
juce::MemoryBlock blobFromText(const juce::String& text, int storedLength)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(storedLength);
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte(0);
    return out.getMemoryBlock();
}

// Returns null when the marker is wrong or the text does not parse, so callers that are not sure
// of the blob check the pointer first.
std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

float paramValue(VorloAudioProcessor& processor, Param p)
{
    return processor.params().value(p);
}

void setParam(VorloAudioProcessor& processor, Param p, float realValue)
{
    auto* parameter = processor.params().parameter(p);
    // The parameter takes a normalised value from 0 to 1, so the real value is converted first.
    // Going through the host notification makes this act like a change from the interface or from
    // automation.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
}

// Compares samples exactly, with no tolerance, since both sides are expected to come from the same
// decoding. A failed ASSERT leaves this helper but not the test that called it.
void expectSameAudio(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ(a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ(a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ(a.getSample(c, i), b.getSample(c, i)) << "channel " << c << " sample " << i;
}

// Puts a decoded file into the player the way a finished load does.
void loadSample(VorloAudioProcessor& processor, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader(processor.getFormatManager().createReaderFor(file));
    // On failure this returns before anything is installed, so the calling test goes on with an
    // empty player.
    ASSERT_NE(reader, nullptr);
    auto audio = std::make_shared<juce::AudioBuffer<float>>(static_cast<int>(reader->numChannels),
                                                            static_cast<int>(reader->lengthInSamples));
    reader->read(audio.get(), 0, audio->getNumSamples(), 0, true, true);
    processor.getPlayer().installBuffer(audio, reader->sampleRate);
    // As a load records it: the path with the content hash and size a restore also finds.
    processor.setLastLoadedFile(file.getFullPathName(), SlicePersistence::computeFileHash(file),
                                file.getSize());
}

class ProcessorStateTest : public ::testing::Test
{
protected:
    // Both files hold the same audio under different names, so a test can switch the path and
    // still compare samples. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        tone = TestAudioFile::makeTone(2, 2 * 44100);
        ASSERT_TRUE(TestAudioFile::write(samplePath(), tone, 44100.0));
        ASSERT_TRUE(TestAudioFile::write(taggedPath(), tone, 44100.0));
    }

    juce::File samplePath() const { return dirs.root().file("break.wav"); }
    // The name carries a tempo, which lets a test tell a guessed 140 from a tempo read out of the
    // state.
    juce::File taggedPath() const { return dirs.root().file("loop_140bpm.wav"); }

    // A processor whose every field that the state carries differs from a fresh one.
    void populate(VorloAudioProcessor& processor)
    {
        loadSample(processor, samplePath());
        // Six boundaries make five slices, which is why the count parameter is set to 5 next.
        processor.getPlayer().setSlicePositions({0.0f, 0.1f, 0.37f, 0.5f, 0.81f, 1.0f});
        setParam(processor, Param::numSlices, 5.0f); // as every slice edit keeps it
        setParam(processor, Param::rate, 1.5f);
        setParam(processor, Param::sourceBPM, 97.0f); // not what any guess would give
        setParam(processor, Param::breakAmount, 40.0f);
        setParam(processor, Param::joltKnobMode, 5.0f);
        // The mode is one above the knob value, so 6 agrees with the 5 set on the line before.
        processor.setJoltMode(6, true);

        juce::ValueTree mappings("CCMappings");
        // Control 6 comes before control 3 here, so a saved list of 3:20;6:64 shows that saving
        // sorts by control.
        for (const auto& [control, cc] : {std::pair<int, int>{6, 64}, {3, 20}})
        {
            juce::ValueTree m("Mapping");
            m.setProperty("control", control, nullptr);
            m.setProperty("cc", cc, nullptr);
            mappings.appendChild(m, nullptr);
        }
        processor.getCCLearnManager().setState(mappings);

        for (int slot = 1; slot <= 8; ++slot)
        {
            PresetManager::PresetData preset;
            // Captured after the parameter changes above, so the slots hold the changed values and
            // not the defaults.
            preset.parameterTree = ParameterCapture::capture(processor.getValueTreeState());
            // Alternates between slots, so neighbouring slots differ and a restore that mixed up
            // odd and even ones would show.
            preset.disableTooltips = slot % 2 == 0;
            processor.getInstancePresets().setPresetSlot(slot, preset);
            CCPresetManager::CCPresetData cc;
            cc.ccMappings = processor.getCCLearnManager().getState();
            processor.getInstancePresets().setCCPresetSlot(slot, cc);
        }
        // The two active indices differ from each other, so exchanging them in the state would be
        // noticed.
        processor.getInstancePresets().setActivePresetIndex(3);
        processor.getInstancePresets().setActiveCCPresetIndex(7);
    }

    TempStoreDirectories dirs;
    juce::AudioBuffer<float> tone;
};
} // namespace

TEST_F(ProcessorStateTest, BlobIsBinaryWrappedXmlWithVersionAndParameters)
{
    VorloAudioProcessor processor;
    const auto block = saveState(processor);

    ASSERT_GT(block.getSize(), 9u);
    const auto* bytes = static_cast<const char*>(block.getData());
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    // The framing takes 9 bytes, 8 of header and 1 of terminator. The stored length counts the
    // text alone.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const auto xml = xmlOf(block);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "VorloParams");
    EXPECT_EQ(xml->getStringAttribute("stateFormatVersion"), "1");
    EXPECT_EQ(xml->getStringAttribute("joltPreviousMode"), "1");
    // One child for each parameter, plus the one that holds the instance's preset slots.
    EXPECT_EQ(xml->getNumChildElements(), numParams + 1);
    EXPECT_NE(xml->getChildByAttribute("id", "rate"), nullptr);

    // Nothing loaded: no path, no slices, no mappings; the slots a new instance fills as it starts.
    EXPECT_FALSE(xml->hasAttribute("loadedFile"));
    EXPECT_FALSE(xml->hasAttribute("slicePositions"));
    EXPECT_FALSE(xml->hasAttribute("ccMappings"));
    EXPECT_NE(xml->getChildByName("INSTANCE_PRESETS"), nullptr);
}

TEST_F(ProcessorStateTest, RoundTripRestoresEverythingAndSavesTheSameBlob)
{
    VorloAudioProcessor original;
    populate(original);
    const auto first = saveState(original);

    VorloAudioProcessor restored;
    restoreState(restored, first);
    const auto second = saveState(restored);

    // Two unequal blobs print nothing useful, so both are written out as XML to be compared by
    // eye.
    if (first != second)
    {
        auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory);
        dir.getChildFile("vorlo_first.xml").replaceWithText(xmlOf(first)->toString());
        dir.getChildFile("vorlo_second.xml").replaceWithText(xmlOf(second)->toString());
    }
    EXPECT_TRUE(first == second)
        << "blobs differ; see vorlo_first.xml and vorlo_second.xml in the temp folder";

    EXPECT_TRUE(restored.wasHostStateRestored());
    EXPECT_EQ(restored.getLastLoadedFilePath(), samplePath().getFullPathName());
    EXPECT_EQ(restored.getPlayer().getSlicePositions(), original.getPlayer().getSlicePositions());
    EXPECT_EQ(restored.getJoltMode(), original.getJoltMode());
    EXPECT_EQ(restored.getJoltPreviousMode(), original.getJoltPreviousMode());
    EXPECT_FLOAT_EQ(paramValue(restored, Param::rate), 1.5f);
    // Restoring also reads the sample again, and a guess made at that point must not replace the
    // stored 97.
    EXPECT_FLOAT_EQ(paramValue(restored, Param::sourceBPM), 97.0f)
        << "the saved tempo must survive the reload";
    EXPECT_EQ(restored.getCCLearnManager().getMappedController(ControlID::reverse), 64);
    EXPECT_EQ(restored.getCCLearnManager().getMappedController(ControlID::autoButton), 20);
    EXPECT_EQ(restored.getInstancePresets().getActivePresetIndex(), 3);
    EXPECT_EQ(restored.getInstancePresets().getActiveCCPresetIndex(), 7);

    const auto buffer = restored.getPlayer().getBuffer();
    ASSERT_NE(buffer, nullptr);
    expectSameAudio(*buffer, *original.getPlayer().getBuffer());
    // The player holds a single shared buffer after a restore: the original and the playing one
    // are the same object, not equal copies.
    EXPECT_EQ(restored.getPlayer().getOriginalBuffer(), buffer);

    const auto xml = xmlOf(first);
    EXPECT_EQ(xml->getStringAttribute("ccMappings"), "3:20;6:64") << "mappings are listed in control order";
    EXPECT_EQ(xml->getStringAttribute("slicePositions"),
              "0.000000,0.100000,0.370000,0.500000,0.810000,1.000000");
}

TEST_F(ProcessorStateTest, RestoreReadsTheSampleTheWayALoadDoes)
{
    // An instrument archive is no audio file: the restore must read it through the importer, as a load does.
    const auto flac = dirs.root().file("s.flac");
    ASSERT_TRUE(TestAudioFile::write(flac, tone, 44100.0));
    const auto instrument = dirs.root().file("kit.xrni");
    // The archive wraps the FLAC together with a marker of its own, while the state below brings a
    // different slice list.
    const auto zip = PreloadTestSupport::renoiseInstrument(flac, PreloadTestSupport::marker(22050));
    ASSERT_TRUE(instrument.replaceWithData(zip.getData(), zip.getSize()));

    VorloAudioProcessor processor;
    restoreState(processor, blobFromXml("<VorloParams stateFormatVersion=\"1\" loadedFile=\"" +
                                        instrument.getFullPathName() + "\" slicePositions=\"0,0.5,1\"/>"));

    VorloAudioProcessor loaded;
    // The reference is decoded from the FLAC that went into the archive, not taken from the
    // generated tone, so rounding done while writing the file cannot make the exact comparison
    // fail.
    loadSample(loaded, flac);
    const auto buffer = processor.getPlayer().getBuffer();
    ASSERT_NE(buffer, nullptr);
    expectSameAudio(*buffer, *loaded.getPlayer().getBuffer());
    EXPECT_EQ(processor.getLastLoadedFilePath(), instrument.getFullPathName());
    // The boundaries from the state win over the marker stored inside the archive.
    EXPECT_EQ(processor.getPlayer().getSlicePositions(), (std::vector<float>{0.0f, 0.5f, 1.0f}));
}

TEST_F(ProcessorStateTest, EvenSlicesAreSavedAsBoundariesWithSixDecimals)
{
    VorloAudioProcessor processor;
    loadSample(processor, samplePath());
    processor.getPlayer().resetSlicesEvenly(16);

    juce::StringArray expected;
    // Sixteen slices have 17 boundaries, with both ends included; the first inner one is 1 / 16 =
    // 0.0625, written as 0.062500.
    for (int i = 0; i <= 16; ++i)
        expected.add(juce::String(i / 16.0, 6));
    EXPECT_EQ(xmlOf(saveState(processor))->getStringAttribute("slicePositions"),
              expected.joinIntoString(","));
    // Pins two entries as literals, because the expected list is itself built with number
    // formatting and could otherwise be wrong in the same way as the saved text.
    EXPECT_TRUE(expected[1] == "0.062500" && expected[16] == "1.000000");
}

TEST_F(ProcessorStateTest, MissingSampleKeepsPathAndSlices)
{
    const auto missing = dirs.root().file("gone.wav").getFullPathName();
    const auto blob = blobFromXml("<VorloParams stateFormatVersion=\"1\" loadedFile=\"" + missing +
                                  "\" slicePositions=\"0,0.25,0.5,0.75,1\"/>");

    VorloAudioProcessor processor;
    restoreState(processor, blob);

    EXPECT_EQ(processor.getLastLoadedFilePath(), missing);
    // No audio was installed, yet the slice positions below are already in the player.
    EXPECT_EQ(processor.getPlayer().getBufferLength(), 0);
    EXPECT_EQ(processor.getPlayer().getSlicePositions(),
              (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));

    // Saving again keeps both, so the slices are there when the file comes back.
    const auto saved = saveState(processor);
    const auto xml = xmlOf(saved);
    EXPECT_EQ(xml->getStringAttribute("loadedFile"), missing);
    EXPECT_EQ(xml->getStringAttribute("slicePositions"), "0.000000,0.250000,0.500000,0.750000,1.000000");

    // Sends the saved blob through a second processor, with the file still absent. Equal blobs
    // mean that repeated saving neither loses the path nor shifts the rounded positions.
    VorloAudioProcessor again;
    restoreState(again, saved);
    const auto savedAgain = saveState(again);
    if (savedAgain != saved)
    {
        auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory);
        dir.getChildFile("vorlo_saved.xml").replaceWithText(xmlOf(saved)->toString());
        dir.getChildFile("vorlo_again.xml").replaceWithText(xmlOf(savedAgain)->toString());
    }
    EXPECT_EQ(savedAgain, saved);
}

TEST_F(ProcessorStateTest, ForeignRootRestoresSlotsAndSampleButNotParametersOrMappings)
{
    VorloAudioProcessor source;
    populate(source);
    auto xml = xmlOf(saveState(source));
    // The root name decides how much is taken: under a foreign one, parameters and mappings are
    // left out, while slots, sample and slices still come in.
    xml->setTagName("SomethingElse");
    // Points at the file whose name holds a tempo. The source's 97 is not applied under this root,
    // so the guess becomes visible as 140.
    xml->setAttribute("loadedFile", taggedPath().getFullPathName());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*xml, blob);

    VorloAudioProcessor processor;
    processor.getCCLearnManager().setState(juce::ValueTree("CCMappings"));
    // Gives volume a controller that is not in the blob. If it is still 9 afterwards, the blob's
    // mappings were neither merged in nor put in place of the present ones.
    processor.getCCLearnManager().beginLearning(ControlID::volume);
    processor.getCCLearnManager().assignLearnedController(9);
    restoreState(processor, blob);

    EXPECT_FALSE(processor.wasHostStateRestored());
    EXPECT_FLOAT_EQ(paramValue(processor, Param::rate), 1.0f) << "parameters stay at their defaults";
    EXPECT_FLOAT_EQ(paramValue(processor, Param::sourceBPM), 140.0f) << "tempo guessed from the file name";
    EXPECT_EQ(processor.getCCLearnManager().getMappedController(ControlID::volume), 9);
    EXPECT_EQ(processor.getCCLearnManager().getMappedController(ControlID::reverse), -1);
    EXPECT_EQ(processor.getInstancePresets().getActivePresetIndex(), 3);
    EXPECT_EQ(processor.getLastLoadedFilePath(), taggedPath().getFullPathName());
    ASSERT_NE(processor.getPlayer().getBuffer(), nullptr);
    expectSameAudio(*processor.getPlayer().getBuffer(), *source.getPlayer().getBuffer());
    // Loading the sample did not reset the slices to an even division; the state's own list was
    // applied.
    EXPECT_EQ(processor.getPlayer().getSlicePositions(), source.getPlayer().getSlicePositions());
}

TEST_F(ProcessorStateTest, StateWithoutSlotsGetsDefaultSlotsAndWhatPlaysInTheActiveOne)
{
    VorloAudioProcessor processor;
    processor.getInstancePresets().setActivePresetIndex(
        4); // replaced: the restore brings its own (absent) slots
    setParam(processor, Param::rate, 2.0f);
    restoreState(processor, blobFromXml("<VorloParams stateFormatVersion=\"1\"/>"));

    EXPECT_TRUE(processor.hasInstancePresetState());
    EXPECT_EQ(processor.getInstancePresets().getActivePresetIndex(), 1);
    // Slot 1, active when none was recorded, holds what plays; the rest the defaults, stated plain.
    auto defaults = processor.getDefaultState().createCopy();
    // Marks a copy, so the processor's default state stays as it is. Captured presets state their
    // values in this plain form, and the trees would not compare equal without the mark.
    ParameterCapture::markValuesPlain(defaults);
    // Taken after the restore, so it holds whatever values the restore left in force.
    const auto playing = ParameterCapture::capture(processor.getValueTreeState());
    for (int slot = 1; slot <= 8; ++slot)
    {
        const auto preset =
            PresetManager::deserializePreset(processor.getInstancePresets().copyPresetSlot(slot));
        ASSERT_TRUE(preset.has_value());
        EXPECT_TRUE(preset->parameterTree.isEquivalentTo(slot == 1 ? playing : defaults)) << slot;

        const auto cc =
            CCPresetManager::deserializePreset(processor.getInstancePresets().copyCCPresetSlot(slot));
        // A slot without mappings still holds a valid, empty CCMappings tree, not a missing one.
        ASSERT_TRUE(cc.has_value());
        EXPECT_EQ(cc->ccMappings.getType().toString(), "CCMappings");
        EXPECT_EQ(cc->ccMappings.getNumChildren(), 0);
    }
}

TEST_F(ProcessorStateTest, MappingsComeFromAttributeThenChildElseStay)
{
    struct Case
    {
        const char* name;
        const char* xml;
        int reverseCc; // mapping of control 6 afterwards (-1: none)
        int volumeCc;  // mapping of control 26 afterwards; 5 before the restore
    };

    // The attribute lists control:cc pairs separated by semicolons. In ";6::64;;" the empty fields
    // vanish and 6 and 64 remain, a valid pair. "6:64:1" has three fields and yields nothing, and
    // with no child to fall back on, volume keeps its 5. A list that is accepted replaces the
    // whole set, so volume ends at -1 when only control 6 is listed.
    const Case cases[] = {
        {"attribute wins",
         "<VorloParams stateFormatVersion=\"1\" ccMappings=\"6:64\"><CCMappings>"
         "<Mapping control=\"26\" cc=\"1\"/></CCMappings></VorloParams>",
         64, -1},
        {"child when no attribute",
         "<VorloParams stateFormatVersion=\"1\"><CCMappings>"
         "<Mapping control=\"26\" cc=\"1\"/></CCMappings></VorloParams>",
         -1, 1},
        {"unparsable attribute falls back to child",
         "<VorloParams stateFormatVersion=\"1\" ccMappings=\"::;;6\">"
         "<CCMappings><Mapping control=\"26\" cc=\"2\"/></CCMappings>"
         "</VorloParams>",
         -1, 2},
        {"empty fields are dropped", "<VorloParams stateFormatVersion=\"1\" ccMappings=\";6::64;;\"/>", 64,
         -1},
        {"neither leaves mappings alone", "<VorloParams stateFormatVersion=\"1\"/>", -1, 5},
        {"three fields are skipped", "<VorloParams stateFormatVersion=\"1\" ccMappings=\"6:64:1\"/>", -1, 5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VorloAudioProcessor processor;
        // Gives volume controller 5 before each restore, which separates mappings left alone (5)
        // from mappings that were replaced (-1, 1 or 2).
        processor.getCCLearnManager().beginLearning(ControlID::volume);
        processor.getCCLearnManager().assignLearnedController(5);

        restoreState(processor, blobFromXml(c.xml));
        EXPECT_EQ(processor.getCCLearnManager().getMappedController(ControlID::reverse), c.reverseCc);
        EXPECT_EQ(processor.getCCLearnManager().getMappedController(ControlID::volume), c.volumeCc);

        // Mappings never stay in the parameter tree, where they would be saved twice.
        EXPECT_FALSE(processor.getValueTreeState().state.getChildWithName("CCMappings").isValid());
        EXPECT_FALSE(processor.getValueTreeState().state.hasProperty("ccMappings"));
    }
}

TEST_F(ProcessorStateTest, UnusableBlobsChangeNothingAndBadVersionsOnlyResetPlayback)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        bool resetsPlayback;
    };

    const juce::String valid =
        "<VorloParams stateFormatVersion=\"1\"><PARAM id=\"rate\" value=\"3\"/></VorloParams>";
    auto wrongMagic = blobFromXml(valid);
    // Flipping one bit of the first byte is enough to break the marker, while the length and text
    // stay valid.
    static_cast<char*>(wrongMagic.getData())[0] ^= 1;

    // The cases fall in two groups. Blobs that yield no XML change nothing at all. Those with the
    // right root but no positive whole number as version apply none of their values, yet still
    // switch the sequencer off.
    const Case cases[] = {
        {"empty", juce::MemoryBlock(), false},
        {"header only", juce::MemoryBlock(8, true), false},
        {"wrong magic", wrongMagic, false},
        {"zero length", blobFromText(valid, 0), false},
        {"negative length", blobFromText(valid, -5), false},
        {"truncated text", blobFromText(valid, 20), false},
        {"not xml", blobFromText("hello", 5), false},
        {"hostile nesting", blobFromText(juce::String::repeatedString("<a>", 200000), 600000), false},
        {"no version", blobFromXml("<VorloParams><PARAM id=\"rate\" value=\"3\"/></VorloParams>"), true},
        {"version zero", blobFromXml("<VorloParams stateFormatVersion=\"0\"/>"), true},
        {"version text", blobFromXml("<VorloParams stateFormatVersion=\"one\"/>"), true},
        {"version negative", blobFromXml("<VorloParams stateFormatVersion=\"-1\"/>"), true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VorloAudioProcessor processor;
        // The rate of 2 is neither the default 1 nor the 3 inside some blobs, so both a reset and
        // a wrongly applied value would show.
        setParam(processor, Param::rate, 2.0f);
        setParam(processor, Param::sequencerEnabled, 1.0f);
        const auto slots = processor.getInstancePresets().copyState();

        processor.setStateInformation(c.blob.getData(), static_cast<int>(c.blob.getSize()));

        EXPECT_FLOAT_EQ(paramValue(processor, Param::rate), 2.0f);
        EXPECT_EQ(paramValue(processor, Param::sequencerEnabled), c.resetsPlayback ? 0.0f : 1.0f);
        EXPECT_TRUE(processor.getInstancePresets().copyState().isEquivalentTo(slots));
    }

    VorloAudioProcessor processor;
    const auto slots = processor.getInstancePresets().copyState();
    // A null pointer with a nonzero size must be turned away before the data is read.
    processor.setStateInformation(nullptr, 100);
    EXPECT_TRUE(processor.getInstancePresets().copyState().isEquivalentTo(slots));
}

TEST_F(ProcessorStateTest, LongerStoredLengthIsCutToTheData)
{
    VorloAudioProcessor processor;
    // The stored length claims 1 << 30 bytes, far more than the blob holds. Reading stops at the
    // end of the data, so the XML is complete and restores, unlike a length that is too short and
    // cuts the text.
    restoreState(
        processor,
        blobFromText("<VorloParams stateFormatVersion=\"1\"><PARAM id=\"rate\" value=\"3\"/></VorloParams>",
                     1 << 30));
    EXPECT_FLOAT_EQ(paramValue(processor, Param::rate), 3.0f);
}

TEST_F(ProcessorStateTest, HostileValuesLeaveAUsableProcessor)
{
    const juce::String directory = dirs.root().path().getFullPathName();
    const char* const paths[] = {"relative/path.wav", "/dev/zero", "/dev/null", "", "/"};

    for (const auto* path : paths)
    {
        SCOPED_TRACE(path);
        // Mixes unusable numbers into each field: values that are not finite, 1e400 which is
        // beyond the range of a double, text, an empty entry, and an id that no parameter has.
        const juce::String xml =
            "<VorloParams stateFormatVersion=\"1\" joltPreviousMode=\"-2147483648\" loadedFile=\"" +
            juce::String(path) +
            "\" slicePositions=\"nan,inf,-inf,0.5,x,1e400,,0.2\">"
            "<PARAM id=\"rate\" value=\"nan\"/><PARAM id=\"joltKnobMode\" value=\"1e30\"/>"
            "<PARAM id=\"numSlices\" value=\"-inf\"/><PARAM id=\"unknown\" value=\"5\"/></VorloParams>";

        VorloAudioProcessor processor;
        processor.prepareToPlay(48000.0, 256);
        restoreState(processor, blobFromXml(xml));

        // Checks each parameter, not just the three set above, so a bad value that spread to
        // another one would be caught.
        for (int i = 0; i < numParams; ++i)
            EXPECT_TRUE(std::isfinite(paramValue(processor, static_cast<Param>(i)))) << i;
        EXPECT_FLOAT_EQ(paramValue(processor, Param::rate), 1.0f)
            << "non-finite values fall back to the default";
        // Modes run from 1 to 18. The knob value of 1e30 has to end inside that range, and the
        // previous mode, stored as the smallest int, comes back as 1.
        EXPECT_GE(processor.getJoltMode(), 1);
        EXPECT_LE(processor.getJoltMode(), 18);
        EXPECT_EQ(processor.getJoltPreviousMode(), 1);

        for (const auto position : processor.getPlayer().getSlicePositions())
            EXPECT_TRUE(position >= 0.0f && position <= 1.0f);

        juce::AudioBuffer<float> out(2, 256);
        juce::MidiBuffer midi;
        // Renders one block after the restore, because a bad value could pass the parameter checks
        // and still spoil the audio.
        processor.processBlock(out, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE(std::isfinite(out.getSample(c, i)));
    }

    // A directory path is kept but not read.
    VorloAudioProcessor processor;
    restoreState(processor,
                 blobFromXml("<VorloParams stateFormatVersion=\"1\" loadedFile=\"" + directory + "\"/>"));
    EXPECT_EQ(processor.getLastLoadedFilePath(), directory);
    EXPECT_EQ(processor.getPlayer().getBufferLength(), 0);
}

TEST_F(ProcessorStateTest, RepeatedAttributesRestoreAUsableProcessor)
{
    // JUCE keeps repeated attributes, and "base64:" ones become binary values; copying them into the
    // parameter tree compares two empty blocks (a fuzz finding, run under the sanitizers here).
    const juce::String text = "<vorloparams stateFormatVersion=\"1\" base64:x=\"0.\" base64:x=\"0.\" "
                              "><PARAM id=\"rate\" value=\"1.5\"/></vorloparams>";
    VorloAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    restoreState(processor, blobFromText(text, static_cast<int>(text.getNumBytesAsUTF8())));

    // The root is written in lower case here and is still accepted as the processor's own, so its
    // name is matched without regard to case.
    EXPECT_TRUE(processor.wasHostStateRestored());
    EXPECT_FLOAT_EQ(paramValue(processor, Param::rate), 1.5f);

    juce::AudioBuffer<float> out(2, 256);
    juce::MidiBuffer midi;
    processor.processBlock(out, midi);
    EXPECT_TRUE(std::isfinite(out.getSample(0, 0)));
    // Saving must also cope with the repeated attributes: the new blob has to parse again.
    EXPECT_NE(xmlOf(saveState(processor)), nullptr);
}

TEST_F(ProcessorStateTest, ChangesQueuedBeforeARestoreDoNotOverwriteIt)
{
    // Hosts often prepare an instance before restoring a session; what the audio thread queued for
    // the old session must not land on top of the restored values when the timer drains.
    VorloAudioProcessor processor;
    auto* rate = processor.params().parameter(Param::rate);
    // The queue takes normalised values, so the rate of 2 is converted before it goes in.
    processor.deferParameterChange(rate, rate->convertTo0to1(2.0f), true);

    restoreState(processor, blobFromXml("<VorloParams stateFormatVersion=\"1\"><PARAM id=\"rate\" "
                                        "value=\"1.5\"/></VorloParams>"));
    // Drains the queue after the restore. Had the restore left the old entry there, the rate would
    // become 2 at this point.
    processor.processDeferredChanges();
    EXPECT_FLOAT_EQ(paramValue(processor, Param::rate), 1.5f);

    // The dropped value can be queued again and lands.
    processor.deferParameterChange(rate, rate->convertTo0to1(2.0f), true);
    processor.processDeferredChanges();
    EXPECT_FLOAT_EQ(paramValue(processor, Param::rate), 2.0f);

    // A blob that restores nothing leaves the queue alone.
    processor.deferParameterChange(rate, rate->convertTo0to1(3.0f), true);
    // The framing is valid and the length of 11 matches the text, but the text is no XML. The blob
    // is therefore refused after its header was accepted, and the queued 3 still lands.
    restoreState(processor, blobFromText("not a state", 11));
    processor.processDeferredChanges();
    EXPECT_FLOAT_EQ(paramValue(processor, Param::rate), 3.0f);
}

TEST_F(ProcessorStateTest, InstanceSlotOperationsClamp)
{
    InstancePresetSlots slots;
    // A new set of slots reports no preset state until something is stored in it.
    EXPECT_FALSE(slots.hasPresetState());
    // Slots run from 1 to 8, and numbers outside are moved to the nearest end: 12 lands in slot 8,
    // and 0 in slot 1. The active indices follow the same rule.
    slots.setPresetSlot(12, PresetManager::PresetData{});
    slots.setCCPresetSlot(0, CCPresetManager::CCPresetData{});
    slots.setActivePresetIndex(0);
    slots.setActiveCCPresetIndex(9);

    EXPECT_TRUE(slots.hasPresetState());
    EXPECT_TRUE(slots.copyPresetSlot(8).isValid());
    EXPECT_TRUE(slots.copyCCPresetSlot(1).isValid());
    EXPECT_EQ(slots.getActivePresetIndex(), 1);
    EXPECT_EQ(slots.getActiveCCPresetIndex(), 8);
}

// Restores while the audio thread renders: meaningful under TSan, and a crash anywhere else.
TEST_F(ProcessorStateTest, RestoreWhileAudioThreadRendersIsSafe)
{
    VorloAudioProcessor source;
    populate(source);
    const auto blob = saveState(source);

    VorloAudioProcessor processor;
    processor.prepareToPlay(48000.0, 128);
    std::atomic<bool> stop{false};
    // Renders without pausing, so each restore and save below can meet a block at any point of its
    // work.
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> out(2, 128);
            juce::MidiBuffer midi;
            while (!stop.load())
                processor.processBlock(out, midi);
        });

    for (int i = 0; i < 5; ++i)
    {
        // Saving in the same loop lets reads of the state overlap rendering too, not just the
        // writes made by a restore.
        restoreState(processor, blob);
        (void)saveState(processor);
    }
    // The flag must be set before the join, since the thread leaves its loop on nothing else.
    stop = true;
    audio.join();
    EXPECT_EQ(processor.getLastLoadedFilePath(), samplePath().getFullPathName());
}

TEST(ProcessorStateThreads, BlocksRenderingThroughARestoreDoNotOverwriteIt)
{
    // A host restores on its own thread while the audio thread renders. Blocks that read the old
    // JOLT pattern queue its sequence length; when they overlap the restore, that length must not
    // land on top of the restored one.
    VorloAudioProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    // Knob and length agree at 4 here, so blocks that read the restored state have no other length
    // to ask for.
    const auto restored =
        blobFromXml("<VorloParams stateFormatVersion=\"1\"><PARAM id=\"joltKnobMode\" value=\"4\"/>"
                    "<PARAM id=\"sequencerNumSteps\" value=\"4\"/></VorloParams>");

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> out(2, 64);
            juce::MidiBuffer midi;
            while (running.load())
            {
                processor.processBlock(out, midi);
                // Counts a block after it has finished, which is what lets waitForBlocks reason
                // about completed blocks.
                blocks.fetch_add(1);
            }
        });
    // Stops the audio thread however the test ends.
    const juce::ScopeGuard stopAudio{[&]
                                     {
                                         // A failed ASSERT returns from the test early, and
                                         // destroying a thread that was not joined ends the
                                         // program. The guard is declared after the thread, so it
                                         // runs before the thread's destructor.
                                         running = false;
                                         audio.join();
                                     }};
    const auto waitForBlocks = [&](int count)
    {
        // The block under way when the count is read may have started before the latest change.
        // Waiting for two completes that one and one more that began afterwards; waiting for four
        // gives at least three such blocks.
        const int target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::yield();
    };

    // One round meets the restore at an arbitrary moment of a block, so many are run to hit the
    // overlap.
    for (int round = 0; round < 200; ++round)
    {
        // The old session: an 8-step pattern whose length the host has not heard of yet.
        setParam(processor, Param::joltKnobMode, 8.0f);
        // The length of 16 disagrees with the 8-step pattern, which gives the blocks a reason to
        // queue 8.
        setParam(processor, Param::sequencerNumSteps, 16.0f);
        waitForBlocks(2);

        restoreState(processor, restored);
        waitForBlocks(4);
        // Drained only after the new blocks, so a length queued before, during or after the
        // restore would have landed by the time of the check. A leftover would show as 8 instead
        // of 4.
        processor.processDeferredChanges();
        ASSERT_EQ(processor.params().asInt(Param::sequencerNumSteps), 4) << "round " << round;
        ASSERT_EQ(processor.params().asInt(Param::joltKnobMode), 4) << "round " << round;
    }
}

// With the audio running, as in a host: slices a restore brought stay where they are for as long
// as the audio renders, whatever count the state's parameter said; so do slices installed while
// the count still differs (as AUTO's result lands). Only a change of the count divides evenly.
TEST_F(ProcessorStateTest, SlicesSurviveTheAudioThreadUntilTheCountItselfChanges)
{
    VorloAudioProcessor source;
    loadSample(source, samplePath());
    setParam(source, Param::numSlices, 16.0f);
    auto xml = xmlOf(saveState(source));
    // Five boundaries make four slices, while the parameter in the same state still says 16. The
    // positions must win, and the parameter must follow them to 4.
    xml->setAttribute("slicePositions", "0.000000,0.200000,0.450000,0.700000,1.000000");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*xml, blob);

    VorloAudioProcessor processor;
    processor.prepareToPlay(48000.0, AudioDeviceThread::blockSize);
    // Declared after the processor, so it is destroyed first and does not outlive the object it
    // renders.
    AudioDeviceThread device(processor);
    // Waits for a number of rendered samples, not for a time, so a slow machine just takes longer.
    // Messages are pumped meanwhile, because work queued for the message thread would otherwise
    // not run.
    const auto rendered = [&device](juce::int64 atLeast)
    {
        const auto until = device.renderedSamples() + atLeast;
        while (device.renderedSamples() < until)
            pumpMessages(10);
    };

    restoreState(processor, blob);
    const std::vector<float> restored{0.0f, 0.2f, 0.45f, 0.7f, 1.0f};
    rendered(48000);
    EXPECT_EQ(processor.getPlayer().getSlicePositions(), restored);
    EXPECT_EQ(processor.params().asInt(Param::numSlices), 4);

    // Six boundaries make five slices, while the count parameter is at 4. This difference alone
    // must not set off an even division.
    const std::vector<float> detected{0.0f, 0.1f, 0.3f, 0.6f, 0.9f, 1.0f};
    processor.getPlayer().setSlicePositions(detected);
    rendered(24000);
    EXPECT_EQ(processor.getPlayer().getSlicePositions(), detected);

    // Here the parameter itself changes, so the custom positions give way to eight even slices and
    // the first inner boundary is 1 / 8 = 0.125.
    setParam(processor, Param::numSlices, 8.0f);
    rendered(24000);
    EXPECT_EQ(processor.getPlayer().getNumSlices(), 8);
    EXPECT_FLOAT_EQ(processor.getPlayer().getSlicePositions()[1], 0.125f);
}
