/*
 * Tests an instance's store of preset slots 1 to 8, one set for main presets and one for CC
 * mappings. The helpers build trees with a single rate or mapping and read slots back through the
 * preset managers' deserializers. The first tests cover writing, clamping and copying, the later
 * ones restore(), which merges a saved state with what is playing. Distinct rates tell the sources
 * apart: 0.77 is playing, 0.42 fills empty slots, and other values come from stored presets.
 */
#include "processor/InstancePresetSlots.h"

#include <gtest/gtest.h>

namespace
{
// As JUCE's parameter state holds it: the plain value under "value" alone.
juce::ValueTree parameterState(float rate)
{
    juce::ValueTree params("VorloParams");
    juce::ValueTree p("PARAM");
    p.setProperty("id", "rate", nullptr);
    p.setProperty("value", rate, nullptr);
    params.appendChild(p, nullptr);
    return params;
}

// As a capture holds it: the plain value stated as such too.
juce::ValueTree parameterTree(float rate)
{
    auto params = parameterState(rate);
    // getChild() returns a handle to the same node, so this changes params itself.
    params.getChild(0).setProperty("actualValue", rate, nullptr);
    return params;
}

PresetManager::PresetData preset(float rate)
{
    PresetManager::PresetData data;
    data.parameterTree = parameterTree(rate);
    return data;
}

CCPresetManager::CCPresetData ccPreset(int control, int cc)
{
    CCPresetManager::CCPresetData data;
    data.ccMappings = juce::ValueTree("CCMappings");
    juce::ValueTree m("Mapping");
    m.setProperty("control", control, nullptr);
    m.setProperty("cc", cc, nullptr);
    data.ccMappings.appendChild(m, nullptr);
    return data;
}

// The plain value a slot states for "rate" (-1 when it states none).
float storedRate(const InstancePresetSlots& slots, int slot)
{
    const auto data = PresetManager::deserializePreset(slots.copyPresetSlot(slot));
    if (!data || !data->parameterTree.isValid())
        return -1.0f;
    // Reads "actualValue" alone: a slot that holds just "value" gives -1, even though it has a
    // rate.
    return data->parameterTree.getChild(0).getProperty("actualValue", -1.0f);
}

// Gives 0 both for a slot that cannot be deserialized and for an empty mapping tree, so a test
// that must tell them apart has to check the deserialized result itself.
int storedCC(const InstancePresetSlots& slots, int slot)
{
    const auto data = CCPresetManager::deserializePreset(slots.copyCCPresetSlot(slot));
    return data && data->ccMappings.getNumChildren() > 0
               ? static_cast<int>(data->ccMappings.getChild(0)["cc"])
               : 0;
}

InstancePresetSlots::WhatPlays playing(float rate, int control, int cc)
{
    // In order: the playing parameters, the playing CC mappings, and the parameter state that
    // fills slots without a preset.
    return {parameterTree(rate), ccPreset(control, cc).ccMappings, parameterState(0.42f)};
}

int countSlots(const juce::ValueTree& state, const char* container, const char* slotType)
{
    int n = 0;
    for (const auto& child : state.getChildWithName(container))
        n += child.hasType(slotType) ? 1 : 0;
    return n;
}
} // namespace

TEST(InstancePresetSlots, SlotNumbersAreClampedAndSlotsReplaced)
{
    struct Case
    {
        int requested;
        int stored;
    };
    const Case cases[] = {{1, 1}, {8, 8}, {12, 8}, {0, 1}, {-5, 1}};

    for (const auto& c : cases)
    {
        InstancePresetSlots slots;
        slots.setPresetSlot(c.requested, preset(0.25f));
        slots.setPresetSlot(c.requested, preset(0.75f));
        EXPECT_FLOAT_EQ(storedRate(slots, c.stored), 0.75f) << c.requested;

        // The second write must replace the node, not append another with the same index. The
        // saved index is the clamped one: a request for 12 is written as 8.
        const auto state = slots.copyState();
        ASSERT_EQ(countSlots(state, "MAIN_PRESETS", "PRESET_SLOT"), 1);
        const auto node = state.getChildWithName("MAIN_PRESETS").getChild(0);
        EXPECT_EQ(static_cast<int>(node["index"]), c.stored);
        EXPECT_EQ(node.getNumChildren(), 1) << "a rewritten slot holds only the new preset";
    }
}

TEST(InstancePresetSlots, ActiveIndicesAreClamped)
{
    InstancePresetSlots slots;
    EXPECT_EQ(slots.getActivePresetIndex(), 0);
    // A new store reports 0, but the setter cannot bring that back, since it clamps 0 to 1.
    slots.setActivePresetIndex(0);
    slots.setActiveCCPresetIndex(99);
    EXPECT_EQ(slots.getActivePresetIndex(), 1);
    EXPECT_EQ(slots.getActiveCCPresetIndex(), 8);
    slots.setActivePresetIndex(5);
    EXPECT_EQ(slots.getActivePresetIndex(), 5);
}

// Neither an active index nor a main preset is enough alone. One slot of each kind is, and their
// numbers may differ, here 2 and 3.
TEST(InstancePresetSlots, PresetStateNeedsBothSlotKinds)
{
    InstancePresetSlots slots;
    EXPECT_FALSE(slots.hasPresetState());
    slots.setActivePresetIndex(2);
    EXPECT_FALSE(slots.hasPresetState());
    slots.setPresetSlot(2, preset(0.5f));
    EXPECT_FALSE(slots.hasPresetState());
    slots.setCCPresetSlot(3, ccPreset(1, 21));
    EXPECT_TRUE(slots.hasPresetState());
}

TEST(InstancePresetSlots, CCSlotsHoldACopyOfTheMappingTree)
{
    InstancePresetSlots slots;
    auto data = ccPreset(6, 64);
    slots.setCCPresetSlot(2, data);
    // ValueTree copies share one node, so this would empty the slot too if the store had kept the
    // handle.
    data.ccMappings.removeAllChildren(nullptr);

    const auto stored = slots.copyCCPresetSlot(2);
    EXPECT_EQ(stored.getType().toString(), "CCPreset");
    const auto back = CCPresetManager::deserializePreset(stored);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->ccMappings.getNumChildren(), 1);
    EXPECT_EQ(static_cast<int>(back->ccMappings.getChild(0)["cc"]), 64);

    slots.setCCPresetSlot(2, CCPresetManager::CCPresetData{});
    EXPECT_EQ(slots.copyCCPresetSlot(2).getNumChildren(), 0)
        << "an invalid mapping tree stores an empty CCPreset";
}

TEST(InstancePresetSlots, CopiesAreIndependentOfTheStore)
{
    InstancePresetSlots slots;
    slots.setPresetSlot(1, preset(0.5f));
    auto copy = slots.copyPresetSlot(1);
    copy.removeAllChildren(nullptr);
    slots.copyState().removeAllChildren(nullptr);
    EXPECT_FLOAT_EQ(storedRate(slots, 1), 0.5f);
}

TEST(InstancePresetSlots, RestoreKeepsStoredSlotsFillsTheRestAndGivesTheActiveOnesWhatPlays)
{
    InstancePresetSlots source;
    source.setPresetSlot(3, preset(0.9f));
    source.setPresetSlot(5, preset(0.6f));
    source.setCCPresetSlot(7, ccPreset(2, 30));
    source.setActivePresetIndex(3);

    InstancePresetSlots restored;
    restored.setPresetSlot(6, preset(0.1f)); // replaced by the restore
    restored.restore(source.copyState(), playing(0.77f, 5, 40));

    EXPECT_TRUE(restored.hasPresetState());
    EXPECT_EQ(restored.getActivePresetIndex(), 3);
    const auto state = restored.copyState();
    EXPECT_EQ(countSlots(state, "MAIN_PRESETS", "PRESET_SLOT"), 8);
    EXPECT_EQ(countSlots(state, "CC_PRESETS", "CC_PRESET_SLOT"), 8);

    // Slot 3 is active, so the playing 0.77 replaces its stored 0.9. Slot 5 keeps 0.6, and the
    // rest get 0.42, even slot 6, which held 0.1 before the restore. CC slot 7 keeps 30, while
    // inactive CC slots without a preset stay unmapped.
    const float rates[] = {0.42f, 0.42f, 0.77f, 0.42f, 0.6f, 0.42f, 0.42f, 0.42f};
    const int ccs[] = {40, 0, 0, 0, 0, 0, 30, 0}; // no active CC slot recorded: slot 1
    for (int slot = 1; slot <= 8; ++slot)
    {
        EXPECT_FLOAT_EQ(storedRate(restored, slot), rates[slot - 1]) << slot;
        // Because storedCC() also gives 0 on failure, this proves that an unmapped slot still
        // holds a valid, empty mapping tree.
        const auto cc = CCPresetManager::deserializePreset(restored.copyCCPresetSlot(slot));
        ASSERT_TRUE(cc.has_value());
        EXPECT_EQ(cc->ccMappings.getType().toString(), "CCMappings");
        EXPECT_EQ(storedCC(restored, slot), ccs[slot - 1]) << slot;
    }
}

TEST(InstancePresetSlots, RestoreFromNothingGivesDefaultsAndOddIndicesStayHarmless)
{
    InstancePresetSlots slots;
    slots.restore({}, playing(0.77f, 5, 40));
    EXPECT_TRUE(slots.hasPresetState());
    for (int slot = 1; slot <= 8; ++slot)
        EXPECT_FLOAT_EQ(storedRate(slots, slot), slot == 1 ? 0.77f : 0.42f) << slot;

    // Indices that are not slot numbers (text, overflowing numbers, out of range) never match a slot.
    juce::ValueTree presets("INSTANCE_PRESETS");
    presets.setProperty("activePreset", 2, nullptr);
    // Shares its node with presets, so the slots appended below become part of that state.
    auto main = InstancePresetSlots::getOrCreateChild(presets, "MAIN_PRESETS");
    // restore() must not clamp as the setters do: "9" would then land in slot 8 and "0" in slot 1,
    // and their 0.8 would show up there.
    for (const char* index : {"abc", "-2147483648", "99999999999999999999", "9", "0"})
    {
        juce::ValueTree node("PRESET_SLOT");
        node.setProperty("index", index, nullptr);
        node.appendChild(PresetManager::serializePreset(preset(0.8f)), nullptr);
        main.appendChild(node, nullptr);
    }
    // The store still holds the first restore, so slot 1 must go from 0.77 to 0.42 while slot 2
    // becomes the active one.
    slots.restore(presets, playing(0.77f, 5, 40));
    for (int slot = 1; slot <= 8; ++slot)
        EXPECT_FLOAT_EQ(storedRate(slots, slot), slot == 2 ? 0.77f : 0.42f) << slot;
}

// A build before this one filled the slots of a state without any from the parameter state itself
// (plain values, nothing stated as plain) and saved them so: they count as never captured.
TEST(InstancePresetSlots, SlotsFilledFromTheParameterStateCountAsMissing)
{
    juce::ValueTree presets("INSTANCE_PRESETS");
    auto main = InstancePresetSlots::getOrCreateChild(presets, "MAIN_PRESETS");
    for (int slot = 1; slot <= 8; ++slot)
    {
        juce::ValueTree node("PRESET_SLOT");
        node.setProperty("index", slot, nullptr);
        PresetManager::PresetData filled;
        // Slot 4 alone states "actualValue", which marks it as a real capture. The others carry
        // 2.0 under "value", and restore() must replace it.
        filled.parameterTree = slot == 4 ? parameterTree(0.25f) : parameterState(2.0f);
        node.appendChild(PresetManager::serializePreset(filled), nullptr);
        main.appendChild(node, nullptr);
    }

    InstancePresetSlots slots;
    slots.restore(presets, playing(0.77f, 5, 40));
    // With no active slot recorded, slot 1 takes the playing 0.77. Slot 4 keeps its 0.25 and the
    // other six are filled again.
    const float rates[] = {0.77f, 0.42f, 0.42f, 0.25f, 0.42f, 0.42f, 0.42f, 0.42f};
    for (int slot = 1; slot <= 8; ++slot)
        EXPECT_FLOAT_EQ(storedRate(slots, slot), rates[slot - 1]) << slot;
}
