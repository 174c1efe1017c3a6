/*
 * Operates the plugin's editor through a harness that finds components by id, and compares what
 * they show with the processor's parameters. Tables cover texts, tooltips, positions and the
 * parameter behind a control; single tests cover view switching, reopening the window and the
 * labels beside the knobs. Changes made at a control are expected in the parameter at once,
 * whereas changes made to a parameter reach the controls at a later refresh, so those tests pump
 * messages until the text has changed.
 */
#include "editor/SimplifiedControls.h"
#include "support/AudioDeviceThread.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Visible together with every panel above it up to the window.
bool shownInWindow(EditorHarness& h, const juce::String& id)
{
    // isVisible reports only a component's own flag, so a control in a hidden panel would pass
    // without the walk through its parents. The editor itself is left out, so the test does not
    // depend on a window being on screen.
    for (auto* c = &h.find<juce::Component>(id); c != nullptr && c != h.editor.get();
         c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}

// Other kinds of component give an empty string. That is why rows such as the combo box and the
// file navigator expect no text.
juce::String textOf(juce::Component& c)
{
    if (auto* button = dynamic_cast<juce::Button*>(&c))
        return button->getButtonText();
    if (auto* label = dynamic_cast<juce::Label*>(&c))
        return label->getText();
    return {};
}

// A component that cannot hold a tooltip and one whose tooltip is empty look the same here; both
// match an empty string in the table.
juce::String tooltipOf(juce::Component& c)
{
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(&c))
        return client->getTooltip();
    return {};
}
} // namespace

TEST(EditorControls, EveryControlShowsItsTextAndTooltip)
{
    struct Case
    {
        const char* id;
        const char* text;
        const char* tooltip;
    };
    const Case cases[] = {
        {"title", "VORLO", ""},
        {"mode", "LET'S GO!", "Toggle between simplified and advanced interface."},
        {"settings", "SETTINGS", "Open settings panel."},
        {"previousFile", "<", "Load previous file in the current folder."},
        {"load", "LOAD", "Load an audio file to slice and manipulate."},
        {"nextFile", ">", "Load next file in the current folder."},
        {"fileNavigator", "", "Scrub through audio files in the current folder."},
        {"start", "START", "Start/stop sequencer playback."},
        {"playbackMode", "",
         "Select playback mode: ONESHOT SLICE plays once per slice, ONESHOT SAMPLE plays entire sample, "
         "LOOPING "
         "repeats, PINGPONG alternates direction."},
        {"autoSlice", "AUTO", "Automatically detect and slice audio based on transients."},
        {"evenSlice", "EVEN", "Divide audio into equal-sized slices."},
        {"slicesCaption", "SLICES:", ""},
        {"slicesInput", "8", ""},
        {"sampleBpmCaption", "SAMPLE BPM:", ""},
        {"sampleBpmInput", "120.0", ""},
        {"projectBpmCaption", "PROJECT BPM:", ""},
        {"projectBpmInput", "120.0", ""},
        {"preserve", "PRESERVE",
         "Pitch-preserved stretching via RubberBand; sync tempo without shifting pitch."},
        {"reverse", "REVERSE!", "Enable reverse playback."},
        {"stretch", "STRETCH!", "Enable time-stretching to match target BPM."},
        {"stutter", "STUTTER!", "Enable stutter effect for rhythmic repetition."},
        {"tapeStop", "TAPESTOP!", "Enable tape-stop effect that slows down and speeds up playback."},
        {"tunnel", "TUNNEL!",
         "Toggle tunneling on/off. Manual tunneling stays active until toggled off; Break-triggered tunnels "
         "return after DURATION."},
        {"rateDialCaption", "RATE", ""},
        {"stretchDialCaption", "STRETCH", ""},
        {"stretchRateDialCaption", "STRETCH RATE", ""},
        {"crossfadeDialCaption", "XFADE", ""},
        {"stutterDialCaption", "STUTTER", ""},
        {"stutterRateDialCaption", "STUTTER RATE", ""},
        {"onTimeDialCaption", "ON TIME", ""},
        {"offTimeDialCaption", "OFF TIME", ""},
        {"durationDialCaption", "DURATION", ""},
        {"distanceDialCaption", "DISTANCE", ""},
        {"joltCaption", "JOLT", ""},
        {"joltValue", "Straight", ""},
        {"breakCaption", "BREAK", ""},
        {"breakValue", "0%", ""},
        {"reroll", "", "Reroll the JOLT sequence."},
        {"fileInfo", "", ""},
    };

    // One harness serves the whole table, because the rows only read from it.
    EditorHarness h;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        // Checked before the lookup, so a missing id ends the test at this row with the id in the
        // trace.
        ASSERT_TRUE(h.has(c.id));
        auto& component = h.find<juce::Component>(c.id);
        EXPECT_EQ(textOf(component), c.text);
        EXPECT_EQ(tooltipOf(component), c.tooltip);
    }

    auto& playbackMode = h.find<juce::ComboBox>("playbackMode");
    ASSERT_EQ(playbackMode.getNumItems(), 4);
    const char* items[] = {"ONESHOT SLICE", "ONESHOT SAMPLE", "LOOPING", "PINGPONG"};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(playbackMode.getItemText(i), items[i]);
        // Combo box ids start at 1, since JUCE uses 0 for no selection. The parameter counts from
        // 0, so PINGPONG is item 4 here and value 3 in the parameter.
        EXPECT_EQ(playbackMode.getItemId(i), i + 1);
    }
}

TEST(EditorControls, EveryControlMovesItsParameter)
{
    struct Case
    {
        const char* id;
        Param param;
        // Receives the harness and the row's id, so one gesture can be shared by several rows.
        std::function<void(EditorHarness&, const char*)> act;
        float expected;
    };
    const auto click = [](EditorHarness& h, const char* id) { h.click(id); };
    // With the mouse, as the user does: an effect engaged by hand stays on while the sequencer's
    // BREAK dice roll (START is on by then).
    const auto press = [](EditorHarness& h, const char* id) { h.press(id); };
    // Makes an action for a given value. The value is captured by copy, because the action runs
    // after this call has returned. The synchronous notification runs the slider's listeners
    // before setValue returns, so the parameter can be read straight afterwards.
    const auto turn = [](double value)
    {
        return [value](EditorHarness& h, const char* id)
        { h.find<juce::Slider>(id).setValue(value, juce::sendNotificationSync); };
    };
    const auto type = [](const char* text)
    { return [text](EditorHarness& h, const char* id) { h.type(id, text); }; };

    const Case cases[] = {
        {"start", Param::sequencerEnabled, click, 1.0f},
        {"preserve", Param::pitchPreserve, click, 1.0f},
        {"reverse", Param::reverse, press, 1.0f},
        {"stretch", Param::timestretchEnabled, press, 1.0f},
        {"stutter", Param::stutterEnabled, press, 1.0f},
        {"tapeStop", Param::tapeStopEnabled, press, 1.0f},
        {"tunnel", Param::tunnelEnabled, click, 1.0f},
        {"playbackMode", Param::playbackMode,
         [](EditorHarness& h, const char* id)
         { h.find<juce::ComboBox>(id).setSelectedId(4, juce::sendNotificationSync); },
         3.0f},
        {"rateDial", Param::rate, turn(2.0), 2.0f},
        {"stretchDial", Param::stretch, turn(10.0), 10.0f},
        {"stretchRateDial", Param::stretchRate, turn(100.0), 100.0f},
        {"crossfadeDial", Param::crossfade, turn(200.0), 200.0f},
        {"stutterDial", Param::stutterTimes, turn(8.0), 8.0f},
        {"stutterRateDial", Param::stutterRate, turn(8.0), 8.0f},
        {"onTimeDial", Param::tapeStopOnTime, turn(1000.0), 1000.0f},
        {"offTimeDial", Param::tapeStopOffTime, turn(1500.0), 1500.0f},
        {"durationDial", Param::tunnelDurationMs, turn(2000.0), 2000.0f},
        {"distanceDial", Param::tunnelDistance, turn(5.0), 5.0f},
        {"joltKnob", Param::joltKnobMode, turn(4.0), 4.0f},
        {"breakKnob", Param::breakAmount, turn(42.0), 42.0f},
        {"sampleBpmInput", Param::sourceBPM, type("140"), 140.0f},
        {"projectBpmInput", Param::targetBPM, type("90.5"), 90.5f},
        {"slicesInput", Param::numSlices, type("12"), 12.0f},
    };

    // Shared by all rows, so the effects add up in table order: the sequencer started by the first
    // row is still running during the later ones.
    EditorHarness h;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        const float before = h.value(c.param);
        // Guards the table itself: if the parameter already had the expected value, a control that
        // does nothing would pass.
        ASSERT_NE(before, c.expected);
        c.act(h, c.id);
        // The tolerance allows for the parameter's trip through the 0 to 1 range.
        EXPECT_NEAR(h.value(c.param), c.expected, 1e-3f);
    }
}

TEST(EditorControls, TypedNumbersAreReadAsTheirLeadingNumberAndKeptInRange)
{
    struct Case
    {
        const char* id;
        const char* text;
        Param param;
        float expected;
    };
    const Case cases[] = {
        {"slicesInput", "abc", Param::numSlices, 1.0f},            // no number reads 0: the minimum
        {"slicesInput", "300", Param::numSlices, 128.0f},          // past the top: the maximum
        {"sampleBpmInput", "10", Param::sourceBPM, 20.0f},         // below the range
        {"projectBpmInput", "174.5bpm", Param::targetBPM, 174.5f}, // trailing text ignored
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " " + c.text);
        // A fresh editor for each row, so that the second entry into slicesInput starts from the
        // defaults and not from the result of the first.
        EditorHarness h;
        h.type(c.id, c.text);
        EXPECT_NEAR(h.value(c.param), c.expected, 1e-3f);
    }
}

TEST(EditorControls, ReopeningTheWindowShowsTheSequencerStillRunning)
{
    EditorHarness h; // as in a host, the audio runs throughout
    h.click("start");
    ASSERT_EQ(h.value(Param::sequencerEnabled), 1.0f);

    // Closed in a step of its own. Assigning the new editor directly would build it while the old
    // one still existed, and two editors would share the processor for a moment.
    h.editor.reset();
    h.editor = std::make_unique<VorloAudioProcessorEditor>(*h.processor);
    // The running state lives in the processor, so neither closing nor opening the window may
    // write to it.
    EXPECT_EQ(h.value(Param::sequencerEnabled), 1.0f);
    // The new button has seen no click, so its state can only come from the parameter.
    EXPECT_TRUE(h.find<juce::Button>("start").getToggleState());
}

TEST(EditorControls, ModeAndSettingsButtonsSwitchTheViews)
{
    EditorHarness h;
    // The reference stays valid through all the clicks, because the editor is not rebuilt in this
    // test.
    auto& mode = h.find<juce::Button>("mode");
    // The simplified view comes first: knob and reroll are shown and the dials hidden.
    EXPECT_TRUE(shownInWindow(h, "joltKnob"));
    EXPECT_TRUE(shownInWindow(h, "reroll"));
    EXPECT_FALSE(shownInWindow(h, "rateDial"));
    EXPECT_TRUE(shownInWindow(h, "waveform"));

    h.click("mode");
    // The button names the view that is active now, so its text changes with the click.
    EXPECT_EQ(mode.getButtonText(), "CAREFUL!");
    EXPECT_TRUE(h.editor->viewState().advancedMode());
    EXPECT_TRUE(shownInWindow(h, "rateDial"));
    EXPECT_TRUE(shownInWindow(h, "tunnel"));
    EXPECT_FALSE(shownInWindow(h, "joltKnob"));
    EXPECT_FALSE(shownInWindow(h, "reroll"));

    h.click("settings");
    EXPECT_TRUE(h.find<juce::Button>("settings").getToggleState());
    // While the settings are open the mode button is not lit, although the advanced mode
    // underneath is remembered.
    EXPECT_FALSE(mode.getToggleState());
    EXPECT_TRUE(shownInWindow(h, "options"));
    // Taken from both views and the tool row, since the panel replaces all of them.
    for (const char* hidden :
         {"waveform", "rateDial", "joltKnob", "evenSlice", "fileInfo", "midiDrag", "kit"})
        EXPECT_FALSE(shownInWindow(h, hidden)) << hidden;
    // The top row stays in reach while the settings are open.
    EXPECT_TRUE(shownInWindow(h, "load"));

    // The mode button closes the panel and leaves the advanced set as it was.
    h.click("mode");
    EXPECT_FALSE(h.editor->viewState().settingsVisible());
    EXPECT_TRUE(h.editor->viewState().advancedMode());
    EXPECT_EQ(mode.getButtonText(), "CAREFUL!");
    EXPECT_TRUE(mode.getToggleState());
    EXPECT_FALSE(shownInWindow(h, "options"));
    EXPECT_TRUE(shownInWindow(h, "rateDial"));

    // With the panel closed, the same button switches between the two views again.
    h.click("mode");
    EXPECT_EQ(mode.getButtonText(), "LET'S GO!");
    EXPECT_TRUE(shownInWindow(h, "joltKnob"));
}

TEST(EditorControls, DefaultWindowPlacesControlsAtTheirPixels)
{
    EditorHarness h;
    // The rectangles below hold only for this window size, so any other size ends the test here
    // instead of failing row by row.
    ASSERT_EQ(h.editor->getWidth(), 840);
    ASSERT_EQ(h.editor->getHeight(), 550);

    struct Case
    {
        const char* id;
        // x, y, width and height in window pixels. The waveform is 820 wide, the 840 of the window
        // less 10 on either side, and start ends at 760 + 70 = 830, on the same margin.
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        {"title", {10, 10, 180, 40}},       {"mode", {200, 15, 100, 30}},
        {"settings", {305, 15, 100, 30}},   {"previousFile", {410, 15, 40, 30}},
        {"load", {455, 15, 70, 30}},        {"nextFile", {530, 15, 40, 30}},
        {"start", {760, 15, 70, 30}},       {"fileNavigator", {580, 18, 175, 24}},
        {"midiDrag", {10, 60, 35, 35}},     {"kit", {50, 60, 35, 35}},
        {"loopDrag", {90, 60, 50, 35}},     {"playbackMode", {145, 60, 116, 35}},
        {"autoSlice", {266, 60, 50, 35}},   {"evenSlice", {321, 60, 50, 35}},
        {"slicesInput", {426, 65, 40, 25}}, {"preserve", {754, 65, 76, 25}},
        {"waveform", {10, 105, 820, 150}},  {"fileInfo", {630, 256, 200, 12}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.boundsInWindow(c.id), c.bounds) << c.id;
}

TEST(EditorControls, BreakLabelReadsWtfOnlyAtTheTop)
{
    EditorHarness h;
    auto& knob = h.find<juce::Slider>("breakKnob");
    auto& label = h.find<juce::Label>("breakValue");
    // 99 is the last whole step that still reads as a percentage; the word replaces the number at
    // 100 only.
    knob.setValue(99.0, juce::sendNotificationSync);
    EXPECT_EQ(label.getText(), "99%");
    knob.setValue(100.0, juce::sendNotificationSync);
    EXPECT_EQ(label.getText(), "WTF");
    // The way back from text to value: surrounding blanks and letter case are ignored, and a
    // percent sign after the number does no harm.
    EXPECT_EQ(SimplifiedControls::breakValueFromText(" wtf "), 100.0);
    EXPECT_EQ(SimplifiedControls::breakValueFromText("37%"), 37.0);
}

TEST(EditorControls, JoltLabelFollowsTheParameterAtTheNextRefresh)
{
    EditorHarness h;
    auto* jolt = h.processor->params().parameter(Param::joltKnobMode);
    // Parameters take values from 0 to 1 here, so 17 is converted first. The knob is not touched,
    // which makes this the path a host's automation takes.
    jolt->setValueNotifyingHost(jolt->convertTo0to1(17.0f));
    // Returns as soon as the text fits or the time is up. The check is repeated below, so that a
    // timeout shows up as a failure with the actual text.
    pumpMessagesUntil([&] { return h.find<juce::Label>("joltValue").getText() == "Re-rolling"; }, 1000);
    EXPECT_EQ(h.find<juce::Label>("joltValue").getText(), "Re-rolling");
    EXPECT_EQ(h.find<juce::Slider>("joltKnob").getValue(), 17.0);
}

TEST(EditorControls, RerollRedrawsThePatternOnlyWhenJoltIsNotStraight)
{
    EditorHarness h;
    auto& reroll = h.find<juce::Button>("reroll");
    const auto straight = h.processor->getJoltSequence();
    // A press without a mouse. The return to normal matters: the later press is noticed only as a
    // change of state.
    reroll.setState(juce::Button::buttonDown);
    reroll.setState(juce::Button::buttonNormal);
    // In mode 1, the straight one, a press changes neither mode nor sequence.
    EXPECT_EQ(h.processor->getJoltMode(), 1);
    EXPECT_EQ(h.processor->getJoltSequence(), straight);

    // Leaves the straight mode first, as a reroll has an effect only outside it.
    h.processor->setJoltMode(5, false);
    const auto before = h.processor->getJoltSequence();
    reroll.setState(juce::Button::buttonDown);
    // Read while the button is still down, so the reroll must act on the press and not on the
    // release. It also moves the mode from 5 to 18.
    EXPECT_EQ(h.processor->getJoltMode(), 18);
    EXPECT_NE(h.processor->getJoltSequence(), before);
}

TEST(EditorControls, InputsFollowTheParametersExceptWhileBeingTyped)
{
    EditorHarness h;
    auto& sampleBpm = h.find<juce::Label>("sampleBpmInput");
    auto& projectBpm = h.find<juce::Label>("projectBpmInput");
    auto& slices = h.find<juce::Label>("slicesInput");
    // Sets a parameter from outside the editor, from plain units to the 0 to 1 range the
    // notification expects.
    auto set = [&](Param p, float v)
    {
        auto* parameter = h.processor->params().parameter(p);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(v));
    };

    set(Param::sourceBPM, 174.0f);
    set(Param::targetBPM, 140.0f);
    set(Param::numSlices, 12.0f);
    // Waits for the field whose parameter was set last; the other two are then expected to be up
    // to date as well.
    pumpMessagesUntil([&] { return slices.getText() == "12"; }, 1000);
    EXPECT_EQ(sampleBpm.getText(), "174.0");
    EXPECT_EQ(projectBpm.getText(), "140.0");
    EXPECT_EQ(slices.getText(), "12");

    sampleBpm.showEditor(); // the user starts typing
    set(Param::sourceBPM, 90.0f);
    set(Param::targetBPM, 100.0f);
    // The project tempo serves as the signal that a refresh has run. Without it, an unchanged
    // sample tempo could simply mean that the refresh was still to come.
    pumpMessagesUntil([&] { return projectBpm.getText() == "100.0"; }, 1000);
    EXPECT_EQ(projectBpm.getText(), "100.0");
    // Still the text from before the editor was opened, not 90.0: a refresh must not overwrite
    // what the user is typing.
    EXPECT_EQ(sampleBpm.getText(), "174.0");
}

TEST(EditorControls, DialsShowTheirValueWithUnitAndDecimals)
{
    EditorHarness h;
    struct Case
    {
        const char* id;
        double value;
        // Decimals and unit differ by dial: 12.34 is shown with one decimal as 12.3 x, and times
        // in milliseconds with none.
        const char* text;
    };
    const Case cases[] = {
        {"rateDial", 1.5, "1.50 x"},
        {"stretchDial", 12.34, "12.3 x"},
        {"stretchRateDial", 30.0, "30.0 Hz"},
        {"crossfadeDial", 120.0, "120 ms"},
        {"stutterDial", 6.0, "6"},
        {"onTimeDial", 450.0, "450 ms"},
        {"durationDial", 2500.0, "2500 ms"},
    };
    for (const auto& c : cases)
    {
        auto& dial = h.find<juce::Slider>(c.id);
        dial.setValue(c.value, juce::sendNotificationSync);
        // Formats the value the dial holds after setValue, which may have been rounded to the
        // dial's step, and not the number from the table.
        EXPECT_EQ(dial.getTextFromValue(dial.getValue()), c.text) << c.id;
    }
}
