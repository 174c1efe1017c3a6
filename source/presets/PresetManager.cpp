/*
 * Turns presets into "Preset" trees and back, and keeps one XML file per slot. savePreset writes
 * what serializePreset builds; loadPreset parses the file, checks its root tag and hands the tree
 * to deserializePreset. Nothing is remembered between calls: the folder is resolved again for each
 * load and save.
 */
#include "presets/PresetManager.h"

#include "loading/SafeXml.h"
#include "presets/PresetDirectory.h"

namespace
{
const juce::Identifier presetType("Preset");
const juce::Identifier parametersType("Parameters");
const juce::Identifier onsetSettingsType("OnsetSettings");
const juce::Identifier ccMappingsType("CCMappings");
const juce::Identifier disableTooltipsProperty("disableTooltips");

bool isSlot(int slot)
{
    return slot >= 1 && slot <= PresetManager::numSlots;
}
} // namespace

juce::File PresetManager::getPresetDirectory()
{
    return PresetDirectory::resolve("VORLO_PRESET_DIR", "presets");
}

juce::File PresetManager::getPresetFile(int slot)
{
    return getPresetDirectory().getChildFile("preset_" + juce::String(slot) + ".xml");
}

juce::ValueTree PresetManager::serializePreset(const PresetData& data)
{
    juce::ValueTree preset(presetType);
    preset.setProperty(disableTooltipsProperty, data.disableTooltips, nullptr);

    if (data.parameterTree.isValid())
    {
        juce::ValueTree parameters(parametersType);
        if (data.parameterTree.hasType(parametersType))
        {
            // The children are moved up so that a "Parameters" tree does not end up inside another
            // one. Copies are appended because a tree node can have only one parent, and the
            // caller's data must keep its own.
            for (const auto& child : data.parameterTree)
                parameters.appendChild(child.createCopy(), nullptr);
        }
        else
        {
            parameters.appendChild(data.parameterTree.createCopy(), nullptr);
        }
        preset.appendChild(parameters, nullptr);
    }

    if (data.onsetSettings.isValid())
        preset.appendChild(data.onsetSettings.createCopy(), nullptr);
    if (data.ccMappings.isValid())
        preset.appendChild(data.ccMappings.createCopy(), nullptr);

    return preset;
}

std::optional<PresetManager::PresetData> PresetManager::deserializePreset(const juce::ValueTree& tree)
{
    if (!tree.isValid())
        return std::nullopt;

    // Takes either the preset itself or a tree that holds it as a direct child.
    const auto root = tree.hasType(presetType) ? tree : tree.getChildWithName(presetType);
    if (!root.isValid())
        return std::nullopt;

    PresetData data;
    const auto parameters = root.getChildWithName(parametersType);
    // Undoes the wrapping of serializePreset: the first child is the parameter tree, and a
    // "Parameters" node without children stands for itself.
    if (parameters.isValid())
        data.parameterTree = parameters.getNumChildren() > 0 ? parameters.getChild(0) : parameters;

    // These are nodes of the given tree, not copies, so a change to them shows in that tree too. A
    // missing part gives an invalid tree, which serializePreset skips.
    data.onsetSettings = root.getChildWithName(onsetSettingsType);
    data.ccMappings = root.getChildWithName(ccMappingsType);
    data.disableTooltips = static_cast<bool>(root.getProperty(disableTooltipsProperty, false));
    return data;
}

std::optional<PresetManager::PresetData> PresetManager::loadPreset(int slot) const
{
    if (!isSlot(slot))
        return std::nullopt;

    const auto xml = SafeXml::parseFile(getPresetFile(slot));
    // Stricter than deserializePreset: a file whose preset sits inside another root element counts
    // as unreadable.
    if (xml == nullptr || !xml->hasTagName(presetType.toString()))
        return std::nullopt;

    return deserializePreset(juce::ValueTree::fromXml(*xml));
}

void PresetManager::savePreset(int slot, const PresetData& data) const
{
    // Only the eight slots have files; anything else would leave stray files behind.
    if (!isSlot(slot))
        return;

    const auto directory = getPresetDirectory();
    if (!PresetDirectory::ensure(directory))
        return;

    if (const auto xml = serializePreset(data).createXml())
        (void)xml->writeTo(directory.getChildFile("preset_" + juce::String(slot) + ".xml"));
}
