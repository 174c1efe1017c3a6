/*
 * Keeps the preset slots in one juce::ValueTree: a root with a container for main presets and one
 * for CC presets, each holding slot nodes found by their index property, and each slot holding its
 * preset as first child. Setters build the root and containers on demand and replace a slot's
 * child under the lock, while the copy methods hand out detached trees. Restoring builds a
 * complete replacement tree first, fills its gaps, overwrites the active slots with what plays and
 * then swaps it in.
 */
#include "processor/InstancePresetSlots.h"

#include "presets/ParameterCapture.h"
#include "presets/StateNumbers.h"

namespace
{
// These names are the keys of the saved tree. Renaming one would leave states saved earlier
// unmatched, and restore() would then take their slots as missing and fill them with defaults.
const juce::Identifier instancePresetsType("INSTANCE_PRESETS");
const juce::Identifier mainPresetsType("MAIN_PRESETS");
const juce::Identifier presetSlotType("PRESET_SLOT");
const juce::Identifier ccPresetsType("CC_PRESETS");
const juce::Identifier ccPresetSlotType("CC_PRESET_SLOT");
const juce::Identifier ccPresetType("CCPreset");
const juce::Identifier ccMappingsType("CCMappings");
const juce::Identifier indexProperty("index");
const juce::Identifier activePresetProperty("activePreset");
const juce::Identifier activeCCPresetProperty("activeCCPreset");

// Forces a slot number into 1 to 8: 0 becomes 1 and 12 becomes 8.
int clampSlot(int slot)
{
    return juce::jlimit(1, InstancePresetSlots::numSlots, slot);
}

juce::ValueTree makeCCPresetTree(const juce::ValueTree& mappings)
{
    juce::ValueTree preset(ccPresetType);
    // An invalid mappings tree gives a preset without children. The copy is needed because a tree
    // node can have only one parent, and the caller's mappings may already sit in another tree.
    if (mappings.isValid())
        preset.appendChild(mappings.createCopy(), nullptr);
    return preset;
}

// The slot's node, appended with its index when missing; its old contents are removed.
juce::ValueTree emptySlot(juce::ValueTree& container, const juce::Identifier& slotType, int slot)
{
    auto node = InstancePresetSlots::findSlotByIndex(container, slotType, slot);
    if (!node.isValid())
    {
        node = juce::ValueTree(slotType);
        node.setProperty(indexProperty, slot, nullptr);
        container.appendChild(node, nullptr);
    }
    node.removeAllChildren(nullptr);
    return node;
}
} // namespace

namespace
{
// Searches the tree depth first; one "actualValue" at any level is enough.
bool holdsAnyPlainValue(const juce::ValueTree& tree)
{
    if (tree.hasProperty("actualValue"))
        return true;
    for (const auto& child : tree)
        if (holdsAnyPlainValue(child))
            return true;
    return false;
}

// Every capture states its plain values; a slot whose parameters state none was never captured:
// a build before this one filled it from the parameter state when restoring a host state without
// slots. It counts as missing, so that it is filled as this build fills a missing slot.
void dropSlotsNeverCaptured(juce::ValueTree& mainSlots)
{
    // Runs backwards because removal shifts later children down: dropping child 2 moves child 3 to
    // position 2, which has already been checked.
    for (int i = mainSlots.getNumChildren(); --i >= 0;)
    {
        const auto parameters = mainSlots.getChild(i).getChild(0).getChildWithName("Parameters");
        // A slot with no stored parameters at all is kept; only one that has parameters without a
        // plain value among them goes.
        if (parameters.getNumChildren() > 0 && !holdsAnyPlainValue(parameters))
            mainSlots.removeChild(i, nullptr);
    }
}
} // namespace

// The returned tree is a handle to the node inside the parent, so edits made through it land in
// the parent. The parent must be valid.
juce::ValueTree InstancePresetSlots::getOrCreateChild(juce::ValueTree& parent, const juce::Identifier& type)
{
    auto child = parent.getChildWithName(type);
    if (!child.isValid())
    {
        child = juce::ValueTree(type);
        parent.appendChild(child, nullptr);
    }
    return child;
}

juce::ValueTree InstancePresetSlots::findSlotByIndex(const juce::ValueTree& parent,
                                                     const juce::Identifier& type, int index)
{
    // A child without an index reads as 0, which matches no slot from 1 to 8. With duplicate
    // indexes the first child wins.
    for (const auto& child : parent)
        if (child.hasType(type) && StateNumbers::toInt(child.getProperty(indexProperty, 0)) == index)
            return child;
    return {};
}

// The caller must hold the lock. Only the setters come through here, so reading alone never
// creates the root.
juce::ValueTree& InstancePresetSlots::stateUnlocked()
{
    if (!instanceState.isValid())
        instanceState = juce::ValueTree(instancePresetsType);
    return instanceState;
}

bool InstancePresetSlots::hasPresetState() const
{
    const juce::ScopedLock sl(lock);
    // Both containers must exist: after a first setPresetSlot() alone this is still false, until
    // setCCPresetSlot() adds the other.
    return instanceState.isValid() && instanceState.getChildWithName(mainPresetsType).isValid() &&
           instanceState.getChildWithName(ccPresetsType).isValid();
}

void InstancePresetSlots::setPresetSlot(int slot, const PresetManager::PresetData& data)
{
    // Serialized before the lock is taken, so other threads wait only for the node exchange.
    auto preset = PresetManager::serializePreset(data);

    const juce::ScopedLock sl(lock);
    auto slots = getOrCreateChild(stateUnlocked(), mainPresetsType);
    emptySlot(slots, presetSlotType, clampSlot(slot)).appendChild(preset, nullptr);
}

void InstancePresetSlots::setCCPresetSlot(int slot, const CCPresetManager::CCPresetData& data)
{
    auto preset = makeCCPresetTree(data.ccMappings);

    const juce::ScopedLock sl(lock);
    auto slots = getOrCreateChild(stateUnlocked(), ccPresetsType);
    emptySlot(slots, ccPresetSlotType, clampSlot(slot)).appendChild(preset, nullptr);
}

void InstancePresetSlots::setActivePresetIndex(int index)
{
    const juce::ScopedLock sl(lock);
    stateUnlocked().setProperty(activePresetProperty, clampSlot(index), nullptr);
}

void InstancePresetSlots::setActiveCCPresetIndex(int index)
{
    const juce::ScopedLock sl(lock);
    stateUnlocked().setProperty(activeCCPresetProperty, clampSlot(index), nullptr);
}

void InstancePresetSlots::setActiveSlotParameters(const juce::ValueTree& parameters)
{
    // With nothing recorded the index is 0, which becomes slot 1.
    const int slot = juce::jmax(1, getActivePresetIndex());
    auto data = PresetManager::deserializePreset(copyPresetSlot(slot)).value_or(PresetManager::PresetData{});
    // Equal parameters leave the slot untouched, which spares rewriting it. The lock is not held
    // between this read and the write below; the message thread rule keeps another edit from
    // coming between them.
    if (data.parameterTree.isEquivalentTo(parameters))
        return;
    data.parameterTree = parameters.createCopy();
    setPresetSlot(slot, data);
}

juce::ValueTree InstancePresetSlots::copySlot(const juce::Identifier& container,
                                              const juce::Identifier& slotType, int slot) const
{
    const juce::ScopedLock sl(lock);
    // An invalid root or a missing container simply yields no node, so the result is an invalid
    // tree. The slot number is not clamped here: asking for slot 9 finds nothing, whereas the
    // setters would use slot 8.
    const auto node = findSlotByIndex(instanceState.getChildWithName(container), slotType, slot);
    return node.isValid() && node.getNumChildren() > 0 ? node.getChild(0).createCopy() : juce::ValueTree();
}

juce::ValueTree InstancePresetSlots::copyPresetSlot(int slot) const
{
    return copySlot(mainPresetsType, presetSlotType, slot);
}

juce::ValueTree InstancePresetSlots::copyCCPresetSlot(int slot) const
{
    return copySlot(ccPresetsType, ccPresetSlotType, slot);
}

int InstancePresetSlots::getActivePresetIndex() const
{
    const juce::ScopedLock sl(lock);
    // Returned as recorded, without clamping.
    return StateNumbers::toInt(instanceState.getProperty(activePresetProperty, 0));
}

int InstancePresetSlots::getActiveCCPresetIndex() const
{
    const juce::ScopedLock sl(lock);
    return StateNumbers::toInt(instanceState.getProperty(activeCCPresetProperty, 0));
}

juce::ValueTree InstancePresetSlots::copyState() const
{
    const juce::ScopedLock sl(lock);
    return instanceState.createCopy();
}

void InstancePresetSlots::restore(const juce::ValueTree& presets, const WhatPlays& now)
{
    // Everything is built outside the lock; only the finished tree is exchanged under it.
    auto restored = presets.isValid() ? presets.createCopy() : juce::ValueTree(instancePresetsType);

    PresetManager::PresetData defaults;
    defaults.parameterTree = now.defaultParameters.createCopy();
    ParameterCapture::markValuesPlain(defaults.parameterTree);
    const auto defaultPreset = PresetManager::serializePreset(defaults);

    auto mainSlots = getOrCreateChild(restored, mainPresetsType);
    auto ccSlots = getOrCreateChild(restored, ccPresetsType);
    // Must come before the loop, which refills the slots dropped here.
    dropSlotsNeverCaptured(mainSlots);
    for (int slot = 1; slot <= numSlots; ++slot)
    {
        // Each slot gets its own copy, since one preset node cannot hang under several slots.
        if (!findSlotByIndex(mainSlots, presetSlotType, slot).isValid())
            emptySlot(mainSlots, presetSlotType, slot).appendChild(defaultPreset.createCopy(), nullptr);
        if (!findSlotByIndex(ccSlots, ccPresetSlotType, slot).isValid())
            emptySlot(ccSlots, ccPresetSlotType, slot)
                .appendChild(makeCCPresetTree(juce::ValueTree(ccMappingsType)), nullptr);
    }

    // The active slots follow what plays, as they do while the window is open; whatever changed
    // while it was closed (or was never captured) must not come back when it opens.
    const auto recordedSlot = [&restored](const juce::Identifier& property)
    { return clampSlot(StateNumbers::toInt(restored.getProperty(property, 1))); };
    // Always finds a node: the recorded number is clamped to 1 to 8 and the loop has filled all of
    // those. The number itself is not written back, so the getters still report 0 when none was
    // recorded.
    auto activePreset = findSlotByIndex(mainSlots, presetSlotType, recordedSlot(activePresetProperty));
    auto active =
        PresetManager::deserializePreset(activePreset.getChild(0)).value_or(PresetManager::PresetData{});
    active.parameterTree = now.parameters.createCopy();
    // A preset stored without mappings stays without them; only one that carries mappings takes
    // the current ones.
    if (active.ccMappings.isValid())
        active.ccMappings = now.ccMappings.createCopy();
    // The old preset was read into `active` above, so its other settings survive this removal.
    activePreset.removeAllChildren(nullptr);
    activePreset.appendChild(PresetManager::serializePreset(active), nullptr);

    // A CC preset holds nothing but its mappings, so it is replaced whole.
    auto activeCCPreset = findSlotByIndex(ccSlots, ccPresetSlotType, recordedSlot(activeCCPresetProperty));
    activeCCPreset.removeAllChildren(nullptr);
    activeCCPreset.appendChild(makeCCPresetTree(now.ccMappings), nullptr);

    const juce::ScopedLock sl(lock);
    instanceState = restored;
}
