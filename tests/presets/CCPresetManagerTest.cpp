/*
 * Checks reading controller mapping presets, from the tree inside the XML up to numbered slot
 * files in a directory chosen by the environment. The first test works on parsed trees alone,
 * while the fixture tests write slot files and load them through the manager. Across them a
 * distinction holds: a preset without mappings is still a result, but a file that is missing,
 * broken or out of range gives no result. Loading must also leave the disk as it found it.
 */
#include "presets/CCPresetManager.h"
#include "presets/ScopedPresetDirectories.h"

#include <gtest/gtest.h>

namespace
{
class CCPresetFiles : public ::testing::Test
{
protected:
    void write(int slot, const juce::String& text)
    {
        ASSERT_TRUE(
            ccDir.root().getChildFile("cc_preset_" + juce::String(slot) + ".xml").replaceWithText(text));
    }

    // Declared before the manager, so the variable already points at the test directory when the
    // manager is built and outlives it on the way out.
    ScopedEnvironmentDirectory ccDir{"VORLO_CC_PRESET_DIR"};
    CCPresetManager manager;
};
} // namespace

// The search finds the preset element even below another root, then prefers a child of the
// expected type wherever it stands. A single child of another type is taken in its place.
TEST(CCPresetManager, DeserialisingPicksTheMappingTree)
{
    struct Case
    {
        const char* name;
        const char* xml;
        bool hasResult;
        const char* mappingsType; // nullptr: invalid mapping tree
    };

    const Case cases[] = {
        {"usual form", "<CCPreset><CCMappings><Mapping control=\"1\" cc=\"2\"/></CCMappings></CCPreset>",
         true, "CCMappings"},
        {"mappings not first", "<CCPreset><Other/><CCMappings/></CCPreset>", true, "CCMappings"},
        {"single other child is used", "<CCPreset><Whatever/></CCPreset>", true, "Whatever"},
        {"no children", "<CCPreset/>", true, nullptr},
        {"below another root", "<Slot><CCPreset><CCMappings/></CCPreset></Slot>", true, "CCMappings"},
        {"no CCPreset anywhere", "<Slot><CCMappings/></Slot>", false, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto xml = juce::parseXML(c.xml);
        ASSERT_NE(xml, nullptr);
        const auto result = CCPresetManager::deserializePreset(juce::ValueTree::fromXml(*xml));
        ASSERT_EQ(result.has_value(), c.hasResult);
        // There is no preset to look into in these rows, and reading the empty optional below
        // would be undefined.
        if (!c.hasResult)
            continue;
        if (c.mappingsType == nullptr)
            EXPECT_FALSE(result->ccMappings.isValid());
        else
            EXPECT_EQ(result->ccMappings.getType().toString(), c.mappingsType);
    }

    EXPECT_FALSE(CCPresetManager::deserializePreset(juce::ValueTree()).has_value());
}

TEST_F(CCPresetFiles, LoadsSlotFileWithItsMappings)
{
    // Starts with an XML declaration and a Windows line ending, which the reader has to get past
    // before it reaches the root element.
    write(4, "<?xml version=\"1.0\"?>\r\n<CCPreset><CCMappings><Mapping control=\"3\" cc=\"20\"/>"
             "<Mapping control=\"6\" cc=\"64\"/></CCMappings></CCPreset>");

    EXPECT_EQ(CCPresetManager::getPresetFile(4), ccDir.root().getChildFile("cc_preset_4.xml"));
    const auto loaded = manager.loadPreset(4);
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->ccMappings.getNumChildren(), 2);
    EXPECT_EQ(static_cast<int>(loaded->ccMappings.getChild(1)["cc"]), 64);
}

TEST_F(CCPresetFiles, UnreadableOrOutOfRangeGivesNothing)
{
    struct Case
    {
        const char* name;
        int slot;
        const char* contents; // nullptr: no file
    };

    // The files for slots 0 and 9 hold valid presets and are really written, so these rows fail
    // because of the slot number and not because the file is missing.
    const Case cases[] = {
        {"missing", 1, nullptr},
        {"empty", 1, ""},
        {"malformed", 1, "<CCPreset><CCMappings>"},
        {"wrong root", 1, "<Preset><CCMappings/></Preset>"},
        {"slot 0", 0, "<CCPreset><CCMappings/></CCPreset>"},
        {"slot 9", 9, "<CCPreset><CCMappings/></CCPreset>"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Several rows share slot 1, so the previous row's file has to go first. Without this the
        // rows would depend on their order.
        ccDir.root().getChildFile("cc_preset_" + juce::String(c.slot) + ".xml").deleteFile();
        if (c.contents != nullptr)
            write(c.slot, c.contents);
        EXPECT_FALSE(manager.loadPreset(c.slot).has_value());
    }
}

TEST_F(CCPresetFiles, DirectoryFollowsVariableAndReadingNeverCreatesIt)
{
    // Two levels that do not exist yet, so a load that created its directory, even in part of the
    // path, would leave something to find.
    const auto nested = ccDir.root().getChildFile("sub/dir");
    ccDir.point(nested.getFullPathName());
    EXPECT_EQ(CCPresetManager::getPresetDirectory(), nested);
    EXPECT_FALSE(manager.loadPreset(1).has_value());
    EXPECT_FALSE(nested.exists());

    // Moves the home directory under the test root, so the fallback path is worked out there and
    // the user's own presets play no part.
    const ScopedEnvironmentVariable home("HOME", ccDir.root().getFullPathName());
    ccDir.point("");
    const auto fallback = ccDir.root().getChildFile(".config/VORLO/cc_presets");
    EXPECT_EQ(CCPresetManager::getPresetDirectory(), fallback);
    EXPECT_FALSE(manager.loadPreset(1).has_value());
    EXPECT_FALSE(fallback.exists());
}
