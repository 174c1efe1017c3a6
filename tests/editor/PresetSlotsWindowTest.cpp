/*
 * Follows preset slots through switching, writing, restarting, initializing and a host state round
 * trip, using mouse clicks in the open settings panel. A test sets parameters, clicks to store or
 * load them, then compares the live values with the slot copy held by the processor and with the
 * slot's file. These are separate stores: a settings change reaches the copy in memory, while
 * clicking the slot that is already active writes the file.
 */
#include "editor/OptionsDialog.h"
#include "support/EditorHarness.h"
#include "support/WindowMouse.h"

#include <gtest/gtest.h>

namespace
{
// The window with its settings panel open on the desktop; slots are clicked with the mouse.
struct SlotWindow
{
    // The harness must be declared before the mouse, whose initializer uses it. The mouse is tied
    // to the current editor, so a SlotWindow has to be gone before that editor is replaced; some
    // tests use an inner block for this.
    EditorHarness& h;
    std::unique_ptr<WindowMouse> mouse = std::make_unique<WindowMouse>(*h.editor);

    explicit SlotWindow(EditorHarness& harness) : h(harness)
    {
        mouse->click(h.find<juce::Component>("settings"));
        h.editor->resized();
    }

    void clickInPanel(const juce::String& id)
    {
        auto& target = h.find<juce::Component>(id);
        auto& view = h.find<OptionsDialog>("options").getViewport();
        // Scrolls only when the target is not completely in view. With a target at y = 900 and a
        // view 400 high, the view moves to 700, which puts the target halfway down; near the top
        // the position is held at 0.
        if (!view.getViewArea().contains(target.getBounds()))
            view.setViewPosition(0, juce::jmax(0, target.getY() - view.getViewHeight() / 2));
        mouse->click(target);
    }

    void clickSlot(int slot) { clickInPanel("options.preset" + juce::String(slot)); }

    // Returns the lit slot, 0 if none is lit, or -1 if more than one is, so a single comparison
    // also proves that the other slots are off.
    int shownSlot()
    {
        int shown = 0;
        for (int slot = 1; slot <= 8; ++slot)
            if (h.find<juce::Button>("options.preset" + juce::String(slot)).getToggleState())
                shown = shown == 0 ? slot : -1;
        return shown;
    }

    // A settings change stores the live sound in the active slot, as every change does.
    void changeASetting() { clickInPanel("options.breakAllowJump"); }
};

void set(EditorHarness& h, Param p, float plain)
{
    h.processor->params().setNotifyingHost(p, plain);
}

// Returns -1 when the preset cannot be read. A readable preset without a rate entry gives 0,
// because the missing child yields an empty value.
double storedRate(const juce::ValueTree& presetTree)
{
    const auto data = PresetManager::deserializePreset(presetTree);
    if (!data)
        return -1.0;
    return data->parameterTree.getChildWithProperty("id", "rate")["actualValue"];
}

TEST(PresetSlotsWindow, AnotherSlotLoadsTheActiveOneWritesItsFile)
{
    EditorHarness h;
    SlotWindow w(h);
    EXPECT_EQ(w.shownSlot(), 1);
    set(h, Param::rate, 2.0f);
    set(h, Param::sourceBPM, 95.0f);
    w.changeASetting();

    w.clickSlot(2);
    EXPECT_EQ(w.shownSlot(), 2);
    EXPECT_NEAR(h.value(Param::rate), 1.0f, 0.01f) << "an empty slot holds the defaults";
    EXPECT_NEAR(h.value(Param::sourceBPM), 95.0f, 0.01f) << "the sample keeps its tempo";
    // Slot 1 was stored in memory when the setting changed, but switching slots alone writes no
    // file.
    EXPECT_FALSE(PresetManager::getPresetFile(1).exists());
    EXPECT_FALSE(PresetManager::getPresetFile(2).exists());

    set(h, Param::rate, 3.0f);
    w.clickSlot(2);
    EXPECT_EQ(w.shownSlot(), 2);
    // A separate manager loads the preset, so the value comes from the file and not from the
    // processor's copies.
    const auto written = PresetManager().loadPreset(2);
    ASSERT_TRUE(written.has_value()) << "clicking the active slot writes its file";
    EXPECT_NEAR(written->parameterTree.getChildWithProperty("id", "rate")["actualValue"], 3.0, 0.01);
    EXPECT_FALSE(written->parameterTree.getChildWithProperty("id", "sourceBPM").isValid());

    w.clickSlot(1);
    EXPECT_NEAR(h.value(Param::rate), 2.0f, 0.01f);
    w.clickSlot(2);
    EXPECT_NEAR(h.value(Param::rate), 3.0f, 0.01f);
}

TEST(PresetSlotsWindow, WrittenSlotsSurviveARestartOfProcessorAndWindow)
{
    EditorHarness h;
    {
        // This scope destroys the first window's mouse before the processor and the editor are
        // replaced.
        SlotWindow w(h);
        w.clickSlot(4);
        set(h, Param::rate, 0.5f);
        set(h, Param::breakAmount, 60.0f);
        w.clickSlot(4);
    }
    ASSERT_TRUE(PresetManager::getPresetFile(4).existsAsFile());

    // A new instance: no host state, so its slots come from the files and the session its slot.
    h.restartProcessor();
    h.editor = std::make_unique<VorloAudioProcessorEditor>(*h.processor);
    SlotWindow w(h);
    EXPECT_EQ(w.shownSlot(), 4);
    EXPECT_NEAR(h.value(Param::rate), 0.5f, 0.01f);
    EXPECT_NEAR(h.value(Param::breakAmount), 60.0f, 0.01f);
    EXPECT_NEAR(storedRate(h.processor->getInstancePresets().copyPresetSlot(4)), 0.5, 0.01);
    // Slot 3 was never written, so it must still hold the default rate of 1.
    EXPECT_NEAR(storedRate(h.processor->getInstancePresets().copyPresetSlot(3)), 1.0, 0.01);
}

TEST(PresetSlotsWindow, InitializeResetsTheActiveSlotsSoundButNotItsFile)
{
    EditorHarness h;
    SlotWindow w(h);
    set(h, Param::outputVolume, -20.0f);
    set(h, Param::decimation, 9.0f);
    set(h, Param::stutterPitchStart, 7.0f);
    set(h, Param::rate, 2.5f);
    // Slot 1 is already active, so this click writes the changed sound to its file.
    w.clickSlot(1);
    const auto file = PresetManager::getPresetFile(1).loadFileAsString();
    // Without this check, two empty strings would compare equal at the end and hide a missing
    // file.
    ASSERT_TRUE(file.isNotEmpty());

    w.clickInPanel("options.initializePreset");
    for (const auto p : {Param::outputVolume, Param::decimation, Param::stutterPitchStart})
        EXPECT_NEAR(h.value(p), 0.0f, 0.01f) << parameterId(p);
    EXPECT_NEAR(h.value(Param::rate), 1.0f, 0.01f);
    EXPECT_NEAR(storedRate(h.processor->getInstancePresets().copyPresetSlot(1)), 1.0, 0.01);
    EXPECT_EQ(PresetManager::getPresetFile(1).loadFileAsString(), file);
}

TEST(PresetSlotsWindow, AHostStateRoundTripKeepsTheActiveSlotsAndWhatTheyHold)
{
    EditorHarness h;
    juce::MemoryBlock saved;
    {
        SlotWindow w(h);
        w.clickSlot(5);
        set(h, Param::rate, 0.25f);
        w.changeASetting();
        w.clickSlot(3);
        set(h, Param::rate, 3.5f);
        set(h, Param::crossfade, 900.0f);
        w.changeASetting();
        w.clickInPanel("options.cc6");
        h.processor->getStateInformation(saved);
    }
    h.editor.reset();

    EditorHarness restored;
    // The editor is removed before the state is restored, so the new one has to pick up the active
    // slots from the processor when it is created.
    restored.editor.reset();
    restored.processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    restored.editor = std::make_unique<VorloAudioProcessorEditor>(*restored.processor);
    SlotWindow w(restored);
    EXPECT_EQ(w.shownSlot(), 3);
    EXPECT_TRUE(restored.find<juce::Button>("options.cc6").getToggleState());
    EXPECT_NEAR(restored.value(Param::rate), 3.5f, 0.01f);
    EXPECT_NEAR(restored.value(Param::crossfade), 900.0f, 1.0f);

    // Slot 5 was not active when the state was saved, so loading it shows that inactive slots
    // travel with the host state too.
    w.clickSlot(5);
    EXPECT_NEAR(restored.value(Param::rate), 0.25f, 0.01f);
    w.clickSlot(1);
    EXPECT_NEAR(restored.value(Param::rate), 1.0f, 0.01f);
}
} // namespace
