/*
 * Drives the controller-learn rows of the settings panel the way a user and a host would: mouse
 * clicks on the window, MIDI controller messages through the processor's audio callback. A typical
 * test arms a row, sends a controller, runs the message loop until the row shows its number, and
 * then checks that later messages move the parameter. Results are compared in up to three places:
 * the row on screen, the live CCLearnManager and the preset slot that stores the mappings. Each
 * test builds its own harness, so no mapping carries over.
 */
#include "editor/OptionsDialog.h"
#include "support/EditorHarness.h"
#include "support/WindowMouse.h"

#include <gtest/gtest.h>

namespace
{
using Control = CCLearnManager::ControlID;

// The window on the desktop with its settings panel open; controller messages go in through the
// processor's audio callback, as a host would send them.
struct CCLearnHarness : EditorHarness
{
    // Initialised from the editor, which the base class has already created by then.
    WindowMouse mouse{*editor};

    // The controller messages come in the test's own blocks, as the only audio callback.
    CCLearnHarness() : EditorHarness(2.0, Audio::byTheTest)
    {
        // The rows can be found and clicked only once the panel is open, so this is done before
        // any test body runs.
        mouse.click(find<juce::Component>("settings"));
        editor->resized();
    }

    juce::Viewport& viewport() { return find<OptionsDialog>("options").getViewport(); }

    // Clicks a control of the panel, scrolling it into view first.
    void clickInPanel(const juce::String& id)
    {
        auto& target = find<juce::Component>(id);
        auto& view = viewport();
        // Puts the control about halfway down the view: at y = 900 in a view 400 high it scrolls
        // to 700. Near the top the result would be negative, so it is held at 0. The bounds are
        // compared with the view area directly, which works for controls placed directly in the
        // scrolled content.
        if (!view.getViewArea().contains(target.getBounds()))
            view.setViewPosition(0, juce::jmax(0, target.getY() - view.getViewHeight() / 2));
        mouse.click(target);
    }

    void sendController(int controller, int value)
    {
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        // MIDI channel 1, at the first sample of the block. The call runs on the test's own
        // thread, so the processor has seen the message when this returns.
        midi.addEvent(juce::MidiMessage::controllerEvent(1, controller, value), 0);
        processor->processBlock(block, midi);
    }

    // Row ids are built from the enum's numeric value. The tests also write some as literals, such
    // as cc.1 for breakKnob, cc.11 for rateDial and cc.26 for volume, so renumbering the enum
    // breaks them.
    static juce::String rowId(Control c) { return "cc." + juce::String(static_cast<int>(c)); }
    juce::String shownController(Control c) { return find<juce::Label>(rowId(c) + ".controller").getText(); }
    bool listening(Control c) { return find<juce::Button>(rowId(c) + ".listen").getToggleState(); }
    CCLearnManager& learn() { return processor->getCCLearnManager(); }

    // What the active CC slot of the instance holds for a control, -1 when nothing.
    int storedController(Control c)
    {
        // Reads the stored slot rather than the live manager, so it shows whether a change was
        // really written to the preset. A slot that can't be read also gives -1, which no
        // controller number can be.
        const auto data = CCPresetManager::deserializePreset(processor->getInstancePresets().copyCCPresetSlot(
            processor->getInstancePresets().getActiveCCPresetIndex()));
        if (!data)
            return -1;
        for (const auto& mapping : data->ccMappings)
            if (static_cast<int>(mapping["control"]) == static_cast<int>(c))
                return mapping["cc"];
        return -1;
    }
};

TEST(CCLearnWindow, ListenLearnsTheNextControllerWhichThenMovesTheControlAndItsParameter)
{
    CCLearnHarness h;
    h.clickInPanel("cc.1.listen");
    EXPECT_TRUE(h.listening(Control::breakKnob));
    EXPECT_TRUE(h.learn().isLearning());

    // The value 10 is deliberately not 0: if the learned message also moved the control, the
    // amount would leave 0 and the check below would see it.
    h.sendController(21, 10);
    pumpMessagesUntil([&] { return h.shownController(Control::breakKnob) == "21"; }, 2000);
    EXPECT_EQ(h.shownController(Control::breakKnob), "21");
    EXPECT_FALSE(h.listening(Control::breakKnob));
    // Allows time for a wrong change to arrive before checking that there was none.
    pumpMessages(100);
    EXPECT_FLOAT_EQ(h.value(Param::breakAmount), 0.0f) << "the learned message only maps";
    EXPECT_EQ(h.storedController(Control::breakKnob), 21) << "the active CC slot follows";

    h.sendController(21, 127);
    pumpMessagesUntil([&] { return h.find<juce::Slider>("breakKnob").getValue() > 99.0; }, 2000);
    // The controller's range 0 to 127 covers the whole parameter range, so 127 must give exactly
    // 100.
    EXPECT_FLOAT_EQ(h.value(Param::breakAmount), 100.0f);
    EXPECT_DOUBLE_EQ(h.find<juce::Slider>("breakKnob").getValue(), 100.0);

    // Sent before controller 21, so it has been processed by the time the amount reaches 0.
    h.sendController(22, 127); // not mapped
    h.sendController(21, 0);
    pumpMessagesUntil([&] { return h.value(Param::breakAmount) < 1.0f; }, 2000);
    EXPECT_FLOAT_EQ(h.value(Param::breakAmount), 0.0f);
}

TEST(CCLearnWindow, ASecondListenClickDisarmsAndArmingAnotherRowMovesTheArm)
{
    CCLearnHarness h;
    h.clickInPanel("cc.11.listen");
    // No disarming click in between: at most one row can be armed, and the newer one takes over.
    h.clickInPanel("cc.26.listen");
    EXPECT_FALSE(h.listening(Control::rateDial));
    EXPECT_TRUE(h.listening(Control::volume));
    EXPECT_EQ(h.learn().getLearningControl(), Control::volume);

    h.clickInPanel("cc.26.listen");
    EXPECT_FALSE(h.listening(Control::volume));
    EXPECT_FALSE(h.learn().isLearning());
    // With nothing armed, a controller must not be learned by either row.
    h.sendController(40, 64);
    pumpMessages(100);
    for (const auto c : {Control::rateDial, Control::volume})
        EXPECT_EQ(h.shownController(c), "--");
}

TEST(CCLearnWindow, ResetForgetsOneMappingAndClearAllForgetsEvery)
{
    CCLearnHarness h;
    for (const auto& [control, cc] :
         {std::pair<Control, int>{Control::rateDial, 30}, {Control::volume, 31}, {Control::reverse, 64}})
    {
        h.clickInPanel(CCLearnHarness::rowId(control) + ".listen");
        // A low value is enough, because this message is used up by the learning.
        h.sendController(cc, 1);
        // Waits until the row has learned before the next one is armed, since arming another row
        // takes the arm away. The extra capture is needed because C++17 lambdas cannot capture a
        // structured binding directly.
        pumpMessagesUntil([&, c = control] { return h.shownController(c) != "--"; }, 2000);
    }
    EXPECT_EQ(h.shownController(Control::volume), "31");

    // The reset must reach the row, the manager and the stored slot, and leave the rate mapping
    // alone.
    h.clickInPanel("cc.26.reset");
    pumpMessages(50);
    EXPECT_EQ(h.shownController(Control::volume), "--");
    EXPECT_EQ(h.learn().getMappedController(Control::volume), -1);
    EXPECT_EQ(h.shownController(Control::rateDial), "30");
    EXPECT_EQ(h.storedController(Control::volume), -1);
    h.sendController(31, 127);
    pumpMessages(100);
    EXPECT_FLOAT_EQ(h.value(Param::outputVolume), 0.0f) << "a reset controller moves nothing";

    h.clickInPanel("options.clearAllMappings");
    pumpMessages(50);
    for (const auto c : {Control::rateDial, Control::volume, Control::reverse})
    {
        EXPECT_EQ(h.shownController(c), "--");
        EXPECT_EQ(h.storedController(c), -1);
    }
    // Clearing must leave a readable preset with an empty mapping list. The -1 checks above cannot
    // tell that from a slot that fails to load.
    const auto slot =
        CCPresetManager::deserializePreset(h.processor->getInstancePresets().copyCCPresetSlot(1));
    ASSERT_TRUE(slot.has_value());
    EXPECT_TRUE(slot->ccMappings.hasType("CCMappings"));
    EXPECT_EQ(slot->ccMappings.getNumChildren(), 0);
}

TEST(CCLearnWindow, CCSlotButtonsSwitchBetweenSetsOfMappings)
{
    CCLearnHarness h;
    h.clickInPanel("cc.11.listen");
    h.sendController(30, 1);
    pumpMessagesUntil([&] { return h.shownController(Control::rateDial) == "30"; }, 2000);

    // Slot 1 was active until now and keeps controller 30; the switch must replace the mappings in
    // use, not merge them.
    h.clickInPanel("options.cc2");
    pumpMessages(50);
    EXPECT_TRUE(h.find<juce::Button>("options.cc2").getToggleState());
    EXPECT_FALSE(h.find<juce::Button>("options.cc1").getToggleState());
    EXPECT_EQ(h.shownController(Control::rateDial), "--") << "an empty slot starts without mappings";
    EXPECT_EQ(h.processor->getInstancePresets().getActiveCCPresetIndex(), 2);

    h.clickInPanel("cc.26.listen");
    h.sendController(7, 1);
    pumpMessagesUntil([&] { return h.shownController(Control::volume) == "7"; }, 2000);

    h.clickInPanel("options.cc1");
    pumpMessages(50);
    EXPECT_EQ(h.shownController(Control::rateDial), "30");
    EXPECT_EQ(h.shownController(Control::volume), "--");
    // Controller 7 goes first, so once the rate has reached 4 it has been handled too, and the
    // unchanged volume means something.
    h.sendController(7, 127);
    h.sendController(30, 127);
    pumpMessagesUntil([&] { return h.value(Param::rate) > 3.9f; }, 2000);
    EXPECT_FLOAT_EQ(h.value(Param::rate), 4.0f);
    EXPECT_FLOAT_EQ(h.value(Param::outputVolume), 0.0f) << "controller 7 belongs to the other slot";

    // Going back shows that slot 2 also kept what was learned while it was active.
    h.clickInPanel("options.cc2");
    pumpMessages(50);
    EXPECT_EQ(h.shownController(Control::volume), "7");
    EXPECT_EQ(h.shownController(Control::rateDial), "--");
}
} // namespace
