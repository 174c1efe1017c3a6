/*
 * Finds a slot's XML file, parses it and extracts the mapping tree. deserializePreset also serves
 * trees that come from the instance's store, so both sources follow the same rules.
 */
#include "presets/CCPresetManager.h"

#include "loading/SafeXml.h"
#include "presets/PresetDirectory.h"

namespace
{
const juce::Identifier ccPresetType("CCPreset");
const juce::Identifier ccMappingsType("CCMappings");
} // namespace

juce::File CCPresetManager::getPresetDirectory()
{
    return PresetDirectory::resolve("VORLO_CC_PRESET_DIR", "cc_presets");
}

juce::File CCPresetManager::getPresetFile(int slot)
{
    return getPresetDirectory().getChildFile("cc_preset_" + juce::String(slot) + ".xml");
}

std::optional<CCPresetManager::CCPresetData> CCPresetManager::deserializePreset(const juce::ValueTree& tree)
{
    if (!tree.isValid())
        return std::nullopt;

    // Accepts the preset element itself or a parent that holds it as a direct child.
    const auto root = tree.hasType(ccPresetType) ? tree : tree.getChildWithName(ccPresetType);
    if (!root.isValid())
        return std::nullopt;

    CCPresetData data;
    data.ccMappings = root.getChildWithName(ccMappingsType);
    // Without a CCMappings child the first child is taken instead. With no children the result
    // still counts as a preset, just one with an invalid mapping tree, so a caller looks no
    // further for data.
    if (!data.ccMappings.isValid() && root.getNumChildren() > 0)
        data.ccMappings = root.getChild(0);
    return data;
}

std::optional<CCPresetManager::CCPresetData> CCPresetManager::loadPreset(int slot) const
{
    if (slot < 1 || slot > numSlots)
        return std::nullopt;

    const auto xml = SafeXml::parseFile(getPresetFile(slot));
    if (xml == nullptr || !xml->hasTagName(ccPresetType.toString()))
        return std::nullopt;

    return deserializePreset(juce::ValueTree::fromXml(*xml));
}
