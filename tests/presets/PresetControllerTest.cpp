/*
 * Runs the preset controllers against a real processor and a fake settings panel, and checks what
 * they capture, apply, store and write. The tests share one round trip: set parameters or panel
 * fields, capture them as preset data, change everything to something else, then apply the data
 * and read the values back. Preset data can live in the slots of the instance or in a preset file,
 * and several tests turn on which of the two was touched. The fixture redirects the stores and
 * HOME to a temporary folder before it builds the processor. The CC slot tests also run the
 * message loop, since a slot change is finished by messages that arrive later.
 */
#include "presets/PresetController.h"
#include "presets/CCPresetController.h"
#include "presets/OnsetSettingsState.h"
#include "presets/ParameterCapture.h"
#include "processor/ParameterTable.h"
#include "processor/VorloAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace
{
// The settings panel as the preset operations see it.
struct FakePanel : PresetPanel
{
    // Plain fields back both directions: what an apply shows here is what the next capture reads,
    // and a test can plant a value or inspect one without a window.
    Onsets::SliceAnalyzerOptions onset;
    bool tooltipsDisabled = false;
    // Slots are numbered from 1, so 0 means that no slot has been shown yet.
    int presetSlot = 0, ccPresetSlot = 0;

    Onsets::SliceAnalyzerOptions getOnsetSettings() const override { return onset; }
    void showOnsetSettings(const Onsets::SliceAnalyzerOptions& settings) override { onset = settings; }
    bool areTooltipsDisabled() const override { return tooltipsDisabled; }
    void showTooltipsDisabled(bool disabled) override { tooltipsDisabled = disabled; }
    void showPresetSlot(int slot) override { presetSlot = slot; }
    void showCCPresetSlot(int slot) override { ccPresetSlot = slot; }
};

// The order of the members matters, as C++ builds them from top to bottom and destroys them in
// reverse. The folder has to exist before HOME can point to it, HOME has to be set before the
// processor is built, and the panel and slots have to be there before the controllers that take
// them.
struct PresetFixture : ::testing::Test
{
    TempStoreDirectories stores;
    ScopedEnvironmentVariable home{"HOME", stores.root().path().getFullPathName()};
    VorloAudioProcessor processor;
    FakePanel panel;
    // A store of the test's own: the processor's is its session's.
    InstancePresetSlots slots;
    // Shares the mappings, the slots and the panel with ccPresets below, so a preset that carries
    // mappings changes what the CC slots see too.
    PresetController presets{processor.getValueTreeState(), processor.getDefaultState(),
                             processor.getCCLearnManager(), slots, panel};
    CCPresetController ccPresets{processor.getCCLearnManager(), slots, panel};

    float value(Param p) const { return processor.params().value(p); }
    // Takes the value in the parameter's own unit, such as 2500 for milliseconds, not the 0 to 1
    // form a host uses.
    void set(Param p, float plain) { processor.params().setNotifyingHost(p, plain); }

    // Parameters a preset carries, with a plain value away from the default for each.
    static std::vector<std::pair<Param, float>> soundSettings()
    {
        // Values equal to the defaults would make the round trips pass even if a parameter were
        // dropped, so an entry added here needs a value of its own as well.
        return {{Param::rate, 2.5f},
                {Param::outputVolume, -12.0f},
                {Param::decimation, 7.0f},
                {Param::crossfade, 400.0f},
                {Param::stretch, 12.0f},
                {Param::breakAmount, 42.0f},
                {Param::breakAllowTunnel, 1.0f},
                {Param::sequencerSwing, 33.0f},
                {Param::stutterPitchEnd, -5.0f},
                {Param::midiSequencing, 2.0f},
                {Param::tunnelDurationMs, 2500.0f},
                {Param::targetBPM, 140.0f}};
    }

    // The settings that belong to the loaded file or the moment, never to a preset.
    static std::vector<std::pair<Param, float>> sampleSettings()
    {
        // The capture test subtracts the size of this list from numParams, so a parameter that
        // presets leave out has to be listed here. None of the values is 0, because the apply test
        // feeds zeros for these parameters and has to notice if one gets through.
        return {{Param::sourceBPM, 95.0f},
                {Param::pitchPreserve, 1.0f},
                {Param::playbackMode, 3.0f},
                {Param::numSlices, 24.0f},
                {Param::sequencerEnabled, 1.0f}};
    }

    std::map<juce::String, juce::ValueTree> paramsById(const juce::ValueTree& tree)
    {
        // A repeated id overwrites the earlier entry, so count() gives 0 or 1 and the size of the
        // map is the number of different ids. The trees in the map refer to the same data as the
        // children, not to copies.
        std::map<juce::String, juce::ValueTree> found;
        for (const auto& child : tree)
            found[child["id"].toString()] = child;
        return found;
    }
};

TEST_F(PresetFixture, CaptureHoldsEverySoundParameterWithItsPlainValueButNoSampleOrSequencerState)
{
    for (const auto& [p, v] : soundSettings())
        set(p, v);
    for (const auto& [p, v] : sampleSettings())
        set(p, v);
    // Properties on the root of the state sit beside the parameters. They are set here so that a
    // capture which simply copied the whole state would be caught.
    processor.getValueTreeState().state.setProperty("loadedFile", "/tmp/break.wav", nullptr);
    processor.getValueTreeState().state.setProperty("slicePositions", "0,0.5,1", nullptr);

    const auto tree = presets.buildPresetParameterState();
    EXPECT_FALSE(tree.hasProperty("loadedFile"));
    EXPECT_FALSE(tree.hasProperty("slicePositions"));

    const auto byId = paramsById(tree);
    for (const auto& [p, v] : sampleSettings())
        EXPECT_EQ(byId.count(parameterId(p)), 0u) << parameterId(p);
    // Together with the check above, this leaves no room for a gap: with five sample settings
    // absent, the capture has to hold exactly numParams - 5 different ids.
    EXPECT_EQ(byId.size(), static_cast<size_t>(numParams) - sampleSettings().size());
    for (const auto& [p, v] : soundSettings())
    {
        // Has to stop the test on failure, because at() on the next line throws for a missing id.
        ASSERT_EQ(byId.count(parameterId(p)), 1u) << parameterId(p);
        EXPECT_NEAR(static_cast<double>(byId.at(parameterId(p))["actualValue"]), v, 0.051) << parameterId(p);
    }
}

TEST_F(PresetFixture, ApplyingACaptureRestoresTheSoundAndLeavesTheSampleSettingsAlone)
{
    for (const auto& [p, v] : soundSettings())
        set(p, v);
    const auto captured = presets.buildPresetData();

    // Puts everything back to its default, so the sound values can return only through the apply.
    // The sample settings are set after this loop, as it would reset them too.
    for (const auto& definition : ParameterTable::all())
        set(definition.param, definition.defaultValue);
    for (const auto& [p, v] : sampleSettings())
        set(p, v);

    // A preset written by hand that also names the sample's settings.
    auto foreign = captured.parameterTree.createCopy();
    // Both "value" and "actualValue" are 0, so whichever of them a reader prefers, letting one
    // through would show. The number of slices, for example, would no longer be 24.
    for (const auto& [p, v] : sampleSettings())
    {
        juce::ValueTree param("PARAM");
        param.setProperty("id", parameterId(p), nullptr);
        param.setProperty("value", 0.0, nullptr);
        param.setProperty("actualValue", 0.0, nullptr);
        foreign.appendChild(param, nullptr);
    }
    // Copying the struct still shares the tree inside it, as a ValueTree is a reference to its
    // data. The tree is therefore replaced by the separate copy that holds the extra entries.
    auto data = captured;
    data.parameterTree = foreign;
    presets.applyPresetData(data);

    for (const auto& [p, v] : soundSettings())
        EXPECT_NEAR(value(p), v, 0.051) << parameterId(p);
    for (const auto& [p, v] : sampleSettings())
        EXPECT_NEAR(value(p), v, 0.051) << parameterId(p);
}

TEST_F(PresetFixture, StoredValuesAreReadAsNormalisedOrPlainAndClampedToTheRange)
{
    // tunnelDurationMs runs linearly from 100 to 4000 ms.
    struct Case
    {
        const char* what;
        // A var left as {} is void and means that the property is left out of the tree, which is
        // different from a property holding 0.
        juce::var value, actualValue;
        float expectedMs;
    };
    // The normalised case works out as 100 + 0.5 * 3900 = 2050 ms. Where both values are given,
    // the first is one that would lead elsewhere: 0.9 would be 3610 ms and 0.2 would be 880 ms, so
    // the expected results can come only from "actualValue".
    const Case cases[] = {
        {"normalised value, no plain value", 0.5, {}, 2050.0f},
        {"a value above 1 is a plain value", 1200.0, {}, 1200.0f},
        {"a plain value above 1 is clamped", 99999.0, {}, 4000.0f},
        {"a negative value is a plain value, clamped", -3.0, {}, 100.0f},
        {"the plain value wins over the value", 0.9, 700.0, 700.0f},
        {"a plain value past the end is clamped", 0.2, 9000.0, 4000.0f},
        {"a plain value below the start is clamped", 0.2, 5.0, 100.0f},
        {"neither value leaves the parameter as it is", {}, {}, 3000.0f},
        // Text from a file: an exponent too long for JUCE's reader means infinity, so no value.
        {"a plain value as text", juce::var("1.5e3"), {}, 1500.0f},
        {"a huge exponent is no value", juce::var("1e99999999999"), {}, 3000.0f},
        {"a tiny exponent is zero, clamped", 0.2, juce::var("1e-99999999999"), 100.0f},
    };
    // Each round starts at 3000 ms, which no readable value in the table leads to. Ending there
    // shows that the parameter was not written at all.
    for (const auto& c : cases)
    {
        set(Param::tunnelDurationMs, 3000.0f);
        juce::ValueTree params("VorloParams");
        juce::ValueTree param("PARAM");
        param.setProperty("id", "tunnelDurationMs", nullptr);
        if (!c.value.isVoid())
            param.setProperty("value", c.value, nullptr);
        if (!c.actualValue.isVoid())
            param.setProperty("actualValue", c.actualValue, nullptr);
        params.appendChild(param, nullptr);
        // An id the processor does not know rides along in each case and must not keep the known
        // parameter from being applied.
        juce::ValueTree unknown("PARAM");
        unknown.setProperty("id", "noSuchParameter", nullptr);
        unknown.setProperty("value", 0.3, nullptr);
        params.appendChild(unknown, nullptr);

        presets.applyPresetParameters(params);
        EXPECT_NEAR(value(Param::tunnelDurationMs), c.expectedMs, 1.0f) << c.what;
    }
}

TEST_F(PresetFixture, PresetsWrappedInParametersElementsApplyLikeBareOnes)
{
    set(Param::rate, 3.0f);
    auto data = presets.buildPresetData();
    set(Param::rate, 1.0f);

    // As a preset file holds it: "Parameters" around "VorloParams".
    const auto fromFile = PresetManager::deserializePreset(PresetManager::serializePreset(data));
    ASSERT_TRUE(fromFile.has_value());
    juce::ValueTree wrapped("Parameters");
    // A tree can have one parent at a time, so a copy goes into the wrapper and the tree read from
    // the file stays where it is.
    wrapped.appendChild(fromFile->parameterTree.createCopy(), nullptr);
    data.parameterTree = wrapped;
    presets.applyPresetData(data);
    EXPECT_NEAR(value(Param::rate), 3.0f, 0.01f);
}

// Checks the default data first, then what initializing the active slot does to three separate
// places: the live parameters, the preset file and the slot in the instance.
TEST_F(PresetFixture, TheDefaultPresetIsTheParameterDefaultsWithUnityGainAndFlatStutterRamps)
{
    const auto defaults = presets.getDefaultPresetData();
    const auto byId = paramsById(defaults.parameterTree);
    for (const auto& definition : ParameterTable::all())
    {
        // Presets do not carry these parameters, so there is no entry to compare.
        if (ParameterCapture::isEphemeralParam(definition.id))
            continue;
        ASSERT_EQ(byId.count(definition.id), 1u) << definition.id;
        EXPECT_NEAR(static_cast<double>(byId.at(definition.id)["actualValue"]), definition.defaultValue, 0.01)
            << definition.id;
    }
    EXPECT_FALSE(defaults.ccMappings.isValid());
    EXPECT_FALSE(defaults.disableTooltips);

    // INITIALIZE on the active slot resets the sound; the file of the slot stays as it was.
    presets.loadPresetSlot(1);
    for (const auto& [p, v] : soundSettings())
        set(p, v);
    set(Param::stutterVolStart, -30.0f);
    // Passing true writes the preset file as well as the slot. The file then holds the altered
    // sound, which is what makes the comparison after initializing meaningful.
    presets.saveActivePreset(true);
    const auto file = PresetManager::getPresetFile(1);
    const auto written = file.loadFileAsString();
    // Two empty strings would compare equal further down, so the file must have content first.
    ASSERT_TRUE(written.isNotEmpty());

    presets.initializePreset(1);
    for (const auto p :
         {Param::outputVolume, Param::decimation, Param::stutterVolStart, Param::stutterPitchEnd})
        EXPECT_NEAR(value(p), 0.0f, 0.01f) << parameterId(p);
    EXPECT_NEAR(value(Param::rate), 1.0f, 0.01f);
    EXPECT_NEAR(value(Param::breakAmount), 0.0f, 0.01f);
    EXPECT_EQ(file.loadFileAsString(), written);
    // Unlike the file, the copy in the instance has been replaced: its rate is back to 1.0, not
    // the 2.5 saved before.
    EXPECT_NEAR(PresetManager::deserializePreset(slots.copyPresetSlot(1))
                    ->parameterTree.getChildWithProperty("id", "rate")["actualValue"],
                1.0, 0.01);
}

// Slot 1 stays active while slot 5 is filled with data, so the rate must remain at 2.0 and not
// fall back to its default of 1.0.
TEST_F(PresetFixture, InitializingAnotherSlotLeavesTheSoundAlone)
{
    presets.loadPresetSlot(1);
    set(Param::rate, 2.0f);
    presets.initializePreset(5);
    EXPECT_NEAR(value(Param::rate), 2.0f, 0.01f);
    EXPECT_TRUE(slots.copyPresetSlot(5).isValid());
}

// Follows two slots through a session: slot 1 is kept in the instance alone with rate 2.0, and
// slot 3 is kept there and in a file with rate 3.5. A click on an inactive slot loads it, and a
// click on the active one saves it.
TEST_F(PresetFixture, SlotClicksLoadOtherSlotsAndWriteOnlyTheActiveOne)
{
    presets.loadPresetSlot(1);
    set(Param::rate, 2.0f);
    presets.saveActivePreset(false); // what every parameter change does
    EXPECT_FALSE(PresetManager::getPresetFile(1).exists());

    presets.presetSlotClicked(3); // empty: the defaults
    // The controller, the panel and the slot store each keep the active index, and a load has to
    // bring all three into line.
    EXPECT_EQ(presets.getActivePresetIndex(), 3);
    EXPECT_EQ(panel.presetSlot, 3);
    EXPECT_EQ(slots.getActivePresetIndex(), 3);
    EXPECT_NEAR(value(Param::rate), 1.0f, 0.01f);
    EXPECT_FALSE(PresetManager::getPresetFile(3).exists());

    set(Param::rate, 3.5f);
    presets.presetSlotClicked(3); // the active one again: stored and written
    // A new manager reads the preset back from disk, so the result does not depend on anything the
    // controller holds.
    const auto fromFile = PresetManager().loadPreset(3);
    ASSERT_TRUE(fromFile.has_value());
    EXPECT_NEAR(
        static_cast<double>(fromFile->parameterTree.getChildWithProperty("id", "rate")["actualValue"]), 3.5,
        0.01);

    // Slot 1 has no file, so the 2.0 can come only from the instance. The last check shows that
    // switching back and forth did not create one either.
    presets.presetSlotClicked(1);
    EXPECT_NEAR(value(Param::rate), 2.0f, 0.01f);
    presets.presetSlotClicked(3);
    EXPECT_NEAR(value(Param::rate), 3.5f, 0.01f);
    EXPECT_FALSE(PresetManager::getPresetFile(1).exists());
}

TEST_F(PresetFixture, AnEmptyInstanceSlotLoadsItsPresetFile)
{
    presets.loadPresetSlot(1);
    set(Param::rate, 0.5f);
    // Writes the file directly and leaves slot 6 of the instance empty, so the load below has
    // nothing but the file to take 0.5 from.
    PresetManager().savePreset(6, presets.buildPresetData());
    set(Param::rate, 1.0f);

    presets.loadPresetSlot(6);
    EXPECT_NEAR(value(Param::rate), 0.5f, 0.01f);
    presets.loadPresetSlot(42); // clamped to the last slot
    EXPECT_EQ(presets.getActivePresetIndex(), 8);
}

TEST_F(PresetFixture, NothingIsSavedWhileTheWindowWritesParametersItself)
{
    bool windowWriting = true;
    // Captures the flag by reference, so changing the local variable later changes the answer the
    // controller gets at its next call.
    presets.parameterApplySuppressed = [&] { return windowWriting; };
    presets.loadPresetSlot(2);
    set(Param::rate, 3.0f);
    presets.saveActivePreset(true);
    EXPECT_FALSE(PresetManager::getPresetFile(2).exists());

    windowWriting = false;
    presets.saveActivePreset(true);
    EXPECT_TRUE(PresetManager::getPresetFile(2).existsAsFile());
}

TEST_F(PresetFixture, PresetsCarryOnsetSettingsTooltipsAndMappings)
{
    // These settings are compared again after the panel has been reset, so the values must have
    // travelled through the preset data.
    panel.onset.method = "consensus";
    panel.onset.optimize = false;
    panel.onset.optimizeWindowMs = 250.0;
    panel.onset.consensusCluster = 6;
    panel.onset.useMinimumSpacing = true;
    panel.onset.minimumSpacingMs = 120.0;
    panel.tooltipsDisabled = true;
    // A mapping is made in two steps: choose the control, then name the controller number that it
    // is to follow.
    processor.getCCLearnManager().beginLearning(CCLearnManager::ControlID::breakKnob);
    processor.getCCLearnManager().assignLearnedController(21);
    const auto data = presets.buildPresetData();
    EXPECT_EQ(data.onsetSettings["method"].toString(), "consensus");
    EXPECT_EQ(static_cast<int>(data.onsetSettings["consensusCluster"]), 6);

    // Clears all three places the preset has to fill: the detection settings, the tooltip flag and
    // the mappings.
    panel.onset = {};
    panel.tooltipsDisabled = false;
    processor.getCCLearnManager().clearAllMappings();
    presets.applyPresetData(data);
    EXPECT_EQ(panel.onset.method, "consensus");
    EXPECT_FALSE(panel.onset.optimize);
    EXPECT_DOUBLE_EQ(panel.onset.optimizeWindowMs, 250.0);
    EXPECT_EQ(panel.onset.consensusCluster, 6);
    EXPECT_TRUE(panel.onset.useMinimumSpacing);
    EXPECT_DOUBLE_EQ(panel.onset.minimumSpacingMs, 120.0);
    EXPECT_TRUE(panel.tooltipsDisabled);
    EXPECT_EQ(processor.getCCLearnManager().getMappedController(CCLearnManager::ControlID::breakKnob), 21);
}

// Ids count from 1, hence names[id - 1]. The list and numMethods have to grow together, as the
// loop indexes one by the other.
TEST(OnsetSettingsStateTest, MethodIdsAndNamesMapBothWaysAndUnknownsReadAsHfc)
{
    const char* names[] = {"hfc",      "energy", "complex", "phase",    "wphase",
                           "specdiff", "kl",     "mkl",     "specflux", "consensus"};
    for (int id = 1; id <= OnsetSettingsState::numMethods; ++id)
    {
        EXPECT_EQ(OnsetSettingsState::methodForId(id), names[id - 1]);
        EXPECT_EQ(OnsetSettingsState::idForMethod(names[id - 1]), id);
    }
    for (int id : {0, 11, -1})
        EXPECT_EQ(OnsetSettingsState::methodForId(id), "hfc");
    // Names are matched by exact case: "Consensus" gives 1, the id of "hfc", although "consensus"
    // is id 10.
    for (const char* name : {"foo", "", "HFC", "Consensus"})
        EXPECT_EQ(OnsetSettingsState::idForMethod(name), 1) << name;
}

// A setting the tree lacks keeps its current value, while one that is present but unknown does
// not: "foo" turns "kl" into "hfc". The cluster size is given as text, the form attributes have
// when read from XML.
TEST(OnsetSettingsStateTest, ATreeChangesOnlyTheSettingsItHolds)
{
    Onsets::SliceAnalyzerOptions current;
    current.method = "kl";
    current.minimumSpacingMs = 55.0;

    juce::ValueTree partial("OnsetSettings");
    partial.setProperty("method", "foo", nullptr);
    partial.setProperty("consensusCluster", "7", nullptr);
    const auto applied = OnsetSettingsState::applyTree(partial, current);
    EXPECT_EQ(applied.method, "hfc");
    EXPECT_EQ(applied.consensusCluster, 7);
    EXPECT_DOUBLE_EQ(applied.minimumSpacingMs, 55.0);
    EXPECT_EQ(applied.optimize, current.optimize);

    // The type of the tree is checked before its properties. This one holds a valid method under
    // another type name, and "kl" stays.
    juce::ValueTree other("SampleState");
    other.setProperty("method", "energy", nullptr);
    EXPECT_EQ(OnsetSettingsState::applyTree(other, current).method, "kl");
}

TEST_F(PresetFixture, CCSlotsSwitchMappingsAndTheActiveSlotFollowsChangesOnceApplied)
{
    using Control = CCLearnManager::ControlID;
    auto& learn = processor.getCCLearnManager();
    // Slot 1 ends up with the rate dial on controller 30 and slot 2 with the volume on 7. Loading
    // a slot replaces the whole set of mappings, so a control mapped only in the other slot reads
    // -1, meaning unmapped.
    ccPresets.loadCCPresetSlot(1);
    pumpMessages(20); // saving resumes once the slot's change notifications have run
    learn.beginLearning(Control::rateDial);
    learn.assignLearnedController(30);
    ccPresets.saveActiveCCPreset();

    ccPresets.loadCCPresetSlot(2); // empty: the mappings the window opened with (none)
    EXPECT_EQ(panel.ccPresetSlot, 2);
    EXPECT_EQ(learn.getMappedController(Control::rateDial), -1);
    learn.beginLearning(Control::volume);
    learn.assignLearnedController(7);
    ccPresets.saveActiveCCPreset(); // still applying: not stored
    // Slot 2 already holds a preset by now, but one without mappings: the save just above was
    // ignored. The same call stores the mapping once the messages have run.
    EXPECT_EQ(CCPresetManager::deserializePreset(slots.copyCCPresetSlot(2))->ccMappings.getNumChildren(), 0);
    pumpMessages(20);
    ccPresets.saveActiveCCPreset();

    ccPresets.loadCCPresetSlot(1);
    EXPECT_EQ(learn.getMappedController(Control::rateDial), 30);
    EXPECT_EQ(learn.getMappedController(Control::volume), -1);
    EXPECT_EQ(slots.getActiveCCPresetIndex(), 1);
    pumpMessages(20);
    ccPresets.loadCCPresetSlot(2);
    EXPECT_EQ(learn.getMappedController(Control::volume), 7);
    EXPECT_EQ(learn.getMappedController(Control::rateDial), -1);
}
} // namespace

TEST_F(PresetFixture, TheRefinementAndTheSnapsTravelThroughAPresetFile)
{
    using Onsets::Refinement;
    // The two snaps differ in the first two rows, so mixing them up on the way to or from the file
    // would fail. The last two rows have them equal, once on and once off.
    struct Case
    {
        Refinement refinement;
        bool snapAutoSlices, snapMarkers;
    } cases[] = {
        {Refinement::varianceSplit, false, true},
        {Refinement::attackStart, true, false},
        {Refinement::varianceSplit, true, true},
        {Refinement::attackStart, false, false},
    };
    // Each round overwrites the file of slot 3. A save that failed would leave the previous
    // round's settings there, and these differ from the current ones.
    for (const auto& c : cases)
    {
        panel.onset.refinement = c.refinement;
        panel.onset.snapToZeroCrossings = c.snapAutoSlices;
        panel.onset.snapHandEdits = c.snapMarkers;
        PresetManager().savePreset(3, presets.buildPresetData());

        // The panel shows the opposite of everything before the file is applied.
        panel.onset.refinement =
            c.refinement == Refinement::attackStart ? Refinement::varianceSplit : Refinement::attackStart;
        panel.onset.snapToZeroCrossings = !c.snapAutoSlices;
        panel.onset.snapHandEdits = !c.snapMarkers;
        const auto loaded = PresetManager().loadPreset(3);
        ASSERT_TRUE(loaded.has_value());
        presets.applyPresetData(*loaded);
        EXPECT_EQ(panel.onset.refinement, c.refinement);
        EXPECT_EQ(panel.onset.snapToZeroCrossings, c.snapAutoSlices);
        EXPECT_EQ(panel.onset.snapHandEdits, c.snapMarkers);
    }
}

// A preset written before the refinement could be chosen: its six detection settings apply as they
// did, and its "optimize" on refines in whichever way the panel has chosen; the snaps stay too.
TEST_F(PresetFixture, APresetFromAnEarlierBuildLeavesTheRefinementAndSnapsAsChosen)
{
    const juce::File fixture(VORLO_FIXTURE_DIR "/preset_written_by_earlier_build.xml");
    ASSERT_TRUE(PresetManager::getPresetDirectory().createDirectory());
    ASSERT_TRUE(fixture.copyFileTo(PresetManager::getPresetFile(4)));
    const auto old = PresetManager().loadPreset(4);
    ASSERT_TRUE(old.has_value());
    // The test proves nothing unless the file really lacks this setting, so that is checked before
    // anything is applied.
    ASSERT_FALSE(old->onsetSettings.hasProperty("refinement"));

    using Onsets::Refinement;
    // The two rows are opposite in every field. Code that filled the absent settings with fixed
    // values could satisfy one row but not both.
    struct Case
    {
        Refinement refinement;
        bool snapAutoSlices, snapMarkers;
    } cases[] = {
        {Refinement::attackStart, false, true}, // the defaults
        {Refinement::varianceSplit, true, false},
    };
    for (const auto& c : cases)
    {
        // The method and "optimize" start out different from what the file holds, so finding "hfc"
        // and true afterwards shows that the old settings were applied while the three newer ones
        // stayed.
        panel.onset = {};
        panel.onset.method = "kl";
        panel.onset.optimize = false;
        panel.onset.refinement = c.refinement;
        panel.onset.snapToZeroCrossings = c.snapAutoSlices;
        panel.onset.snapHandEdits = c.snapMarkers;
        presets.applyPresetData(*old);

        EXPECT_EQ(panel.onset.method, "hfc");
        EXPECT_TRUE(panel.onset.optimize);
        EXPECT_DOUBLE_EQ(panel.onset.optimizeWindowMs, 100.0);
        EXPECT_TRUE(panel.onset.useMinimumSpacing);
        EXPECT_EQ(panel.onset.refinement, c.refinement);
        EXPECT_EQ(panel.onset.snapToZeroCrossings, c.snapAutoSlices);
        EXPECT_EQ(panel.onset.snapHandEdits, c.snapMarkers);
    }
}

TEST(OnsetSettingsStateTest, RefinementNamesMapBothWaysAndUnknownsReadAsAttackStart)
{
    using Onsets::Refinement;
    for (const auto refinement : {Refinement::attackStart, Refinement::varianceSplit})
        EXPECT_EQ(OnsetSettingsState::refinementForName(OnsetSettingsState::refinementName(refinement)),
                  refinement);
    // This text is what preset files store. The round trip above would still pass if both
    // functions changed together, but files already written would then read as attackStart.
    EXPECT_EQ(OnsetSettingsState::refinementName(Refinement::varianceSplit), "variance");
    for (const char* name : {"", "optimize", "Variance", "1"})
        EXPECT_EQ(OnsetSettingsState::refinementForName(name), Refinement::attackStart) << name;

    // The names in the tree differ from the fields they fill: "snapAutoSlices" sets
    // snapToZeroCrossings and "snapMarkers" sets snapHandEdits.
    juce::ValueTree tree("OnsetSettings");
    tree.setProperty("refinement", "variance", nullptr);
    tree.setProperty("snapAutoSlices", true, nullptr);
    tree.setProperty("snapMarkers", false, nullptr);
    const auto applied = OnsetSettingsState::applyTree(tree, {});
    EXPECT_EQ(applied.refinement, Refinement::varianceSplit);
    EXPECT_TRUE(applied.snapToZeroCrossings);
    EXPECT_FALSE(applied.snapHandEdits);
    // Writing the options, reading them over defaults and writing them again must give the same
    // tree, so nothing that toTree writes is lost or altered on the way back.
    EXPECT_TRUE(OnsetSettingsState::toTree(applied).isEquivalentTo(
        OnsetSettingsState::toTree(OnsetSettingsState::applyTree(OnsetSettingsState::toTree(applied), {}))));
}
