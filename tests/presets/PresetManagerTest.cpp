/*
 * Tests PresetManager in two layers: the static conversion between PresetData and a ValueTree,
 * done purely in memory, and the reading and writing of preset_N.xml files. makeFullPreset()
 * supplies a preset with all parts filled, and expectSamePreset() compares it with what comes
 * back. The file tests use a temporary folder named by VORLO_PRESET_DIR. They can redirect it in
 * mid-test, because the manager follows the variable's current value. Failures show as an empty
 * optional or a missing file, not as an exception.
 */
#include "presets/PresetManager.h"
#include "presets/ScopedPresetDirectories.h"

#include <gtest/gtest.h>

namespace
{
// Builds a new tree on each call, so a test can compare its result with a fresh copy that nothing
// has edited. The root carries a property of its own to show that more than the PARAM children
// survives.
juce::ValueTree makeParameterTree()
{
    juce::ValueTree params("VorloParams");
    params.setProperty("joltPreviousMode", 4, nullptr);
    // Only the first pair spells out its type; the list takes its element type from it.
    // actualValue is twice value (0.5 and 1.0, 0.25 and 0.5), so mixing up the two would show.
    for (const auto& [id, value] : {std::pair<const char*, float>{"rate", 0.5f}, {"numSlices", 0.25f}})
    {
        juce::ValueTree p("PARAM");
        p.setProperty("id", id, nullptr);
        p.setProperty("value", value, nullptr);
        p.setProperty("actualValue", value * 2.0f, nullptr);
        params.appendChild(p, nullptr);
    }
    return params;
}

// Fills all the fields, so a part lost on the way makes expectSamePreset() fail.
PresetManager::PresetData makeFullPreset()
{
    PresetManager::PresetData data;
    data.parameterTree = makeParameterTree();
    data.onsetSettings = juce::ValueTree("OnsetSettings");
    data.onsetSettings.setProperty("method", 3, nullptr);
    data.onsetSettings.setProperty("minimumSpacingMs", 42.5, nullptr);
    data.ccMappings = juce::ValueTree("CCMappings");
    juce::ValueTree mapping("Mapping");
    mapping.setProperty("control", 6, nullptr);
    mapping.setProperty("cc", 64, nullptr);
    data.ccMappings.appendChild(mapping, nullptr);
    data.disableTooltips = true;
    return data;
}

// isEquivalentTo() compares types, properties and children in depth, not node identity, and two
// invalid trees count as equal. Numbers that come back from a file as text still match, because
// juce::var compares a number with text by its text form.
void expectSamePreset(const PresetManager::PresetData& a, const PresetManager::PresetData& b)
{
    EXPECT_EQ(a.parameterTree.isValid(), b.parameterTree.isValid());
    EXPECT_TRUE(a.parameterTree.isEquivalentTo(b.parameterTree));
    EXPECT_TRUE(a.onsetSettings.isEquivalentTo(b.onsetSettings));
    EXPECT_TRUE(a.ccMappings.isEquivalentTo(b.ccMappings));
    EXPECT_EQ(a.disableTooltips, b.disableTooltips);
}

class PresetFiles : public ::testing::Test
{
protected:
    // Declared before the manager, so the variable already names the temporary folder when the
    // manager is built.
    ScopedEnvironmentDirectory presetDir{"VORLO_PRESET_DIR"};
    PresetManager manager;
};
} // namespace

TEST(PresetManager, SerialisedTreeHasPresetLayout)
{
    const auto tree = PresetManager::serializePreset(makeFullPreset());

    EXPECT_EQ(tree.getType().toString(), "Preset");
    EXPECT_TRUE(static_cast<bool>(tree["disableTooltips"]));
    // Children are checked by position, so their order is part of the tested layout, as is the
    // parameter tree sitting one level below "Parameters".
    ASSERT_EQ(tree.getNumChildren(), 3);
    EXPECT_EQ(tree.getChild(0).getType().toString(), "Parameters");
    EXPECT_EQ(tree.getChild(1).getType().toString(), "OnsetSettings");
    EXPECT_EQ(tree.getChild(2).getType().toString(), "CCMappings");
    ASSERT_EQ(tree.getChild(0).getNumChildren(), 1);
    EXPECT_TRUE(tree.getChild(0).getChild(0).isEquivalentTo(makeParameterTree()));
}

TEST(PresetManager, SerialisingCopiesSoLaterEditsDoNotLeakIn)
{
    auto data = makeFullPreset();
    const auto tree = PresetManager::serializePreset(data);
    // Copies of a ValueTree refer to the same node. Had the serialiser added the caller's trees
    // themselves, these two edits would appear in the result as 9 instead of 4 and as an empty
    // mapping list.
    data.parameterTree.setProperty("joltPreviousMode", 9, nullptr);
    data.ccMappings.removeAllChildren(nullptr);

    EXPECT_EQ(static_cast<int>(tree.getChild(0).getChild(0)["joltPreviousMode"]), 4);
    EXPECT_EQ(tree.getChild(2).getNumChildren(), 1);
}

TEST(PresetManager, TreeRoundTripsByCase)
{
    struct Case
    {
        const char* name;
        PresetManager::PresetData data;
    };

    auto noParameters = makeFullPreset();
    noParameters.parameterTree = {};
    auto onlyTooltips = PresetManager::PresetData{};
    onlyTooltips.disableTooltips = true;

    // The partial presets check that a missing part comes back as an invalid tree, not as an empty
    // element.
    const Case cases[] = {
        {"full preset", makeFullPreset()},
        {"no parameter tree", noParameters},
        {"nothing but the tooltip flag", onlyTooltips},
        {"all empty", PresetManager::PresetData{}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto tree = PresetManager::serializePreset(c.data);
        // The "Parameters" element is written only if there is a parameter tree, so its absence is
        // what marks a preset without one.
        EXPECT_EQ(tree.getChildWithName("Parameters").isValid(), c.data.parameterTree.isValid());

        const auto back = PresetManager::deserializePreset(tree);
        // Even an entirely empty PresetData gives a "Preset" root, so it reads back as a preset
        // with nothing in it and not as a failure.
        ASSERT_TRUE(back.has_value());
        expectSamePreset(*back, c.data);
    }
}

TEST(PresetManager, ParametersElementForms)
{
    // A tree already of type "Parameters" contributes its children, not itself.
    juce::ValueTree wrapped("Parameters");
    wrapped.appendChild(makeParameterTree(), nullptr);
    PresetManager::PresetData data;
    data.parameterTree = wrapped;
    const auto tree = PresetManager::serializePreset(data);
    // One child means that the wrapper was not nested in a second "Parameters" element. Reading
    // then gives the inner tree, so the wrapped and the bare form end up the same.
    ASSERT_EQ(tree.getChildWithName("Parameters").getNumChildren(), 1);
    EXPECT_TRUE(PresetManager::deserializePreset(tree)->parameterTree.isEquivalentTo(makeParameterTree()));

    // An empty "Parameters" element becomes the parameter tree itself.
    juce::ValueTree bare("Preset");
    bare.appendChild(juce::ValueTree("Parameters"), nullptr);
    const auto back = PresetManager::deserializePreset(bare);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->parameterTree.getType().toString(), "Parameters");
}

TEST(PresetManager, DeserialisingFindsPresetRootOrGivesNothing)
{
    // A "Preset" may be the tree itself or a child of another root. Loading a file is stricter:
    // UnreadableFilesGiveNoPreset expects nothing for a preset inside a "Wrapper" element.
    juce::ValueTree wrapper("Something");
    wrapper.appendChild(PresetManager::serializePreset(makeFullPreset()), nullptr);

    const auto fromChild = PresetManager::deserializePreset(wrapper);
    ASSERT_TRUE(fromChild.has_value());
    expectSamePreset(*fromChild, makeFullPreset());

    EXPECT_FALSE(PresetManager::deserializePreset(juce::ValueTree()).has_value());
    EXPECT_FALSE(PresetManager::deserializePreset(juce::ValueTree("Something")).has_value());

    // The flag is text here, as an XML attribute would be, and "1" must read as true. The three
    // absent parts stay invalid, and the preset still counts as found.
    juce::ValueTree onlyFlag("Preset");
    onlyFlag.setProperty("disableTooltips", "1", nullptr);
    const auto flagOnly = PresetManager::deserializePreset(onlyFlag);
    ASSERT_TRUE(flagOnly.has_value());
    EXPECT_FALSE(flagOnly->parameterTree.isValid());
    EXPECT_FALSE(flagOnly->onsetSettings.isValid());
    EXPECT_FALSE(flagOnly->ccMappings.isValid());
    EXPECT_TRUE(flagOnly->disableTooltips);
}

TEST_F(PresetFiles, SavedFileIsXmlWithDeclarationAndLoadsBack)
{
    manager.savePreset(3, makeFullPreset());

    const auto file = presetDir.root().getChildFile("preset_3.xml");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(PresetManager::getPresetFile(3), file);

    const auto text = file.loadFileAsString();
    // Pins the exact start of the file, including the CRLF after the declaration, so a change in
    // how the XML is written shows up here.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE(text.contains("disableTooltips=\"1\""));
    EXPECT_TRUE(text.contains("<Parameters>"));

    const auto loaded = manager.loadPreset(3);
    ASSERT_TRUE(loaded.has_value());
    expectSamePreset(*loaded, makeFullPreset());
}

TEST_F(PresetFiles, SavingReplacesTheWholeFile)
{
    manager.savePreset(1, makeFullPreset());
    // The second save holds less than the first. Anything left of the full preset would show as a
    // valid tree or a set flag.
    manager.savePreset(1, PresetManager::PresetData{});

    const auto loaded = manager.loadPreset(1);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_FALSE(loaded->parameterTree.isValid());
    EXPECT_FALSE(loaded->ccMappings.isValid());
    EXPECT_FALSE(loaded->disableTooltips);
}

TEST_F(PresetFiles, UnreadableFilesGiveNoPreset)
{
    struct Case
    {
        const char* name;
        const char* contents; // nullptr: no file at all
    };

    // The case table keeps only a pointer into this string's buffer, so the string must stay alive
    // and unchanged until the loop is done.
    const auto deep = juce::String::repeatedString("<Preset>", 5000);

    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"malformed", "<Preset disableTooltips=\"1\"><Parameters>"},
        {"not xml", "\x01\x02garbage\xff"},
        {"wrong root", "<CCPreset><CCMappings/></CCPreset>"},
        {"preset below another root", "<Wrapper><Preset/></Wrapper>"},
        {"hostile nesting", deep.toRawUTF8()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = presetDir.root().getChildFile("preset_2.xml");
        // Removes the file of the previous case, so that "missing" means missing wherever it
        // stands in the table.
        file.deleteFile();
        if (c.contents != nullptr)
        {
            ASSERT_TRUE(file.replaceWithText(c.contents));
        }
        EXPECT_FALSE(manager.loadPreset(2).has_value());
    }

    // The name is right for slot 4, but it belongs to a directory, so its existence alone must not
    // be enough.
    presetDir.root().getChildFile("preset_4.xml").createDirectory();
    EXPECT_FALSE(manager.loadPreset(4).has_value()) << "a directory is not a preset file";
}

TEST_F(PresetFiles, SlotsOutsideOneToEightAreNeitherReadNorWritten)
{
    // Valid files under those names must still be ignored.
    const auto valid = PresetManager::serializePreset(makeFullPreset()).createXml();
    // Written directly to disk, since savePreset() ignores such slots. Without these files, the
    // loads below would give nothing merely because nothing was there.
    for (int slot : {0, 9, -1})
        ASSERT_TRUE(valid->writeTo(presetDir.root().getChildFile("preset_" + juce::String(slot) + ".xml")));

    for (int slot : {0, 9, -1})
        EXPECT_FALSE(manager.loadPreset(slot).has_value()) << slot;

    manager.savePreset(12, makeFullPreset());
    EXPECT_FALSE(presetDir.root().getChildFile("preset_12.xml").exists());
    // Slot 8 is within the range but has no file yet, so here the empty result comes from the
    // missing file.
    EXPECT_TRUE(manager.loadPreset(8) == std::nullopt);
}

TEST_F(PresetFiles, MissingDirectoryIsCreatedByTheFirstSaveNotByReading)
{
    const auto nested = presetDir.root().getChildFile("not/yet/there");
    // Several levels are missing, so the save has to create the parents as well.
    presetDir.point(nested.getFullPathName());

    EXPECT_EQ(PresetManager::getPresetDirectory(), nested);
    EXPECT_FALSE(manager.loadPreset(5).has_value());
    // The load before this had to give up without creating the folder.
    EXPECT_FALSE(nested.exists());
    manager.savePreset(5, makeFullPreset());
    EXPECT_TRUE(nested.getChildFile("preset_5.xml").existsAsFile());
}

TEST_F(PresetFiles, WriteToUncreatableDirectoryFailsQuietlyAndKeepsPreviousFile)
{
    manager.savePreset(6, makeFullPreset());
    const auto saved = presetDir.root().getChildFile("preset_6.xml");
    const auto before = saved.loadFileAsString();

    // A regular file in the way makes the directory impossible to create.
    const auto blocker = presetDir.root().getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    // The target lies below a regular file, so neither the folder nor the preset can be made. The
    // save must return without an exception, and the load that follows finds nothing there.
    presetDir.point(blocker.getChildFile("presets").getFullPathName());

    manager.savePreset(6, PresetManager::PresetData{});
    EXPECT_FALSE(manager.loadPreset(6).has_value());

    // Back at the real folder, the old file must be unchanged to the character, which shows that
    // the failed save did not reach it.
    presetDir.point(presetDir.root().getFullPathName());
    EXPECT_EQ(saved.loadFileAsString(), before);
    const auto loaded = manager.loadPreset(6);
    ASSERT_TRUE(loaded.has_value());
    expectSamePreset(*loaded, makeFullPreset());
}

TEST_F(PresetFiles, EmptyVariableFallsBackToHomeConfig)
{
    // A save creates the folder, so the home folder is the test's own.
    const ScopedEnvironmentVariable home("HOME", presetDir.root().getFullPathName());
    // An empty value counts as if the variable were not set, so the path is built from HOME
    // instead.
    presetDir.point("");
    const auto expected = presetDir.root().getChildFile(".config/VORLO/presets");
    EXPECT_EQ(PresetManager::getPresetDirectory(), expected);
    manager.savePreset(2, makeFullPreset());
    EXPECT_TRUE(expected.getChildFile("preset_2.xml").existsAsFile());
}
