/*
 * Opens the settings panel inside a real editor and checks it through component ids: texts,
 * ranges, bindings, order, colours and scrolling. Two tables list the expected rows, one for
 * controls bound to plugin parameters and one for the onset controls, which have none here.
 * OptionsHarness clicks the panel open and turns ids into positions, texts and values. Changes are
 * made on the controls with synchronous notifications and then read back from the parameters or
 * from the stored preset of slot 1, so each test covers the path from control to data.
 */
#include "editor/OptionsDialog.h"
#include "editor/CCLearnRows.h"
#include "support/EditorHarness.h"
#include "support/WindowMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Decides which JUCE class a row's id is looked up as, and so how its text and value are read.
enum class Kind
{
    slider,
    toggle,
    comboBox
};

// The settings panel as the user sees it: section, control text, kind, and what it is bound to.
struct BoundRow
{
    const char* section;
    const char* text;
    Kind kind;
    Param param;
    // Toggles use defaultValue as well, as the state to leave and return to. Combo boxes leave all
    // four at 0 and are checked through items instead.
    double start, end, step, defaultValue; // sliders
    std::vector<const char*> items;        // combo boxes
};

// clang-format off
const std::vector<BoundRow> boundRows = {
    {"OUTPUT", "VOLUME (dB)", Kind::slider, Param::outputVolume, -100, 24, 0.1, 0, {}},
    {"OUTPUT", "DECIMATION", Kind::slider, Param::decimation, 0, 20, 1, 0, {}},
    {"OUTPUT", "STEREO OUTPUT", Kind::toggle, Param::outputStereo, 0, 1, 1, 0, {}},
    {"STUTTER SETTINGS", "VOL START (dB)", Kind::slider, Param::stutterVolStart, -60, 6, 0.1, 0, {}},
    {"STUTTER SETTINGS", "VOL END (dB)", Kind::slider, Param::stutterVolEnd, -60, 6, 0.1, 0, {}},
    {"STUTTER SETTINGS", "PITCH START (st)", Kind::slider, Param::stutterPitchStart, -24, 24, 0.1, 0, {}},
    {"STUTTER SETTINGS", "PITCH END (st)", Kind::slider, Param::stutterPitchEnd, -24, 24, 0.1, 0, {}},
    {"STUTTER SETTINGS", "X-FADE (ms)", Kind::slider, Param::stutterXfadeMs, 1, 2000, 1, 3, {}},
    {"STUTTER SETTINGS", "BRAINDANCE (%)", Kind::slider, Param::stutterBraindance, 0, 100, 1, 0, {}},
    {"TIMESTRETCH", "BRAINDANCE (%)", Kind::slider, Param::timestretchBraindance, 0, 100, 1, 0, {}},
    {"SEQUENCER SETTINGS", "STEPS", Kind::slider, Param::sequencerNumSteps, 1, 128, 1, 8, {}},
    {"SEQUENCER SETTINGS", "STEP DURATION (x 1/8)", Kind::slider, Param::sequencerStepDuration, 0.25, 16, 0.25, 1, {}},
    {"SEQUENCER SETTINGS", "SWING (%)", Kind::slider, Param::sequencerSwing, 0, 100, 0.1, 0, {}},
    {"SEQUENCER SETTINGS", "REROLL BEATS", Kind::slider, Param::sequencerRerollBeats, 1, 64, 1, 8, {}},
    {"SEQUENCER SETTINGS", "SEQUENCER WITH REPLACEMENT", Kind::toggle, Param::sequencerWithReplacement, 0, 1, 1, 0, {}},
    {"SEQUENCER SETTINGS", "DAW SEQUENCING", Kind::comboBox, Param::dawSequencing, 0, 0, 0, 0, {"INTERNAL", "MIDI ONLY"}},
    {"SEQUENCER SETTINGS", "MIDI MODE", Kind::comboBox, Param::midiSequencing, 0, 0, 0, 0,
     {"NOTE ON + OFF", "NOTE ON ONLY", "MIDI CLOCK"}},
    {"BREAK SETTINGS", "ALLOW REVERSE", Kind::toggle, Param::breakAllowReverse, 0, 1, 1, 1, {}},
    {"BREAK SETTINGS", "ALLOW STUTTER", Kind::toggle, Param::breakAllowStutter, 0, 1, 1, 1, {}},
    {"BREAK SETTINGS", "ALLOW TIMESTRETCH", Kind::toggle, Param::breakAllowTimestretch, 0, 1, 1, 1, {}},
    {"BREAK SETTINGS", "ALLOW TAPESTOP", Kind::toggle, Param::breakAllowTapestop, 0, 1, 1, 1, {}},
    {"BREAK SETTINGS", "ALLOW JUMP", Kind::toggle, Param::breakAllowJump, 0, 1, 1, 1, {}},
    {"BREAK SETTINGS", "ALLOW BRAINDANCE", Kind::toggle, Param::breakAllowBraindance, 0, 1, 1, 1, {}},
    {"BREAK SETTINGS", "ALLOW DECIMATION", Kind::toggle, Param::breakAllowDecimation, 0, 1, 1, 0, {}},
    {"BREAK SETTINGS", "ALLOW TUNNEL", Kind::toggle, Param::breakAllowTunnel, 0, 1, 1, 0, {}},
    {"BREAK SETTINGS", "ALLOW REROLL", Kind::toggle, Param::breakAllowReroll, 0, 1, 1, 1, {}},
};
// clang-format on

// The onset-detection rows: plain controls with their own ranges and starting values.
struct OnsetRow
{
    // The full component id, whereas the id of a bound row is put together from its parameter id.
    const char* id;
    const char* text;
    Kind kind;
    // The range and step are compared for sliders only. For a toggle, initial is 0 or 1; for a
    // combo box it is the id of the selected item, which counts from 1.
    double start, end, step, initial;
};

const std::vector<OnsetRow> onsetRows = {
    {"options.onsetMethod", "METHOD", Kind::comboBox, 1, 10, 1, 1},
    {"options.onsetOptimize", "OPTIMIZE ONSET POSITIONS", Kind::toggle, 0, 1, 1, 1},
    {"options.onsetRefinement", "REFINEMENT", Kind::comboBox, 1, 2, 1, 1},
    {"options.onsetOptimizeWindow", "OPTIMIZE WINDOW (MS)", Kind::slider, 10, 500, 1, 10},
    {"options.onsetConsensusCluster", "MIN CONSENSUS CLUSTER SIZE", Kind::slider, 1, 9, 1, 3},
    {"options.onsetUseMinimumSpacing", "USE MINIMUM SPACING FILTER", Kind::toggle, 0, 1, 1, 0},
    {"options.onsetMinimumSpacing", "MINIMUM SPACING (MS)", Kind::slider, 10, 500, 1, 80},
    {"options.snapAutoSlices", "SNAP AUTO SLICES TO ZERO CROSSINGS", Kind::toggle, 0, 1, 1, 0},
    {"options.snapMarkers", "SNAP MARKERS TO ZERO CROSSINGS", Kind::toggle, 0, 1, 1, 1},
};

// Must list the headers from top to bottom: sectionOf() takes the last match in this order, and
// the order test walks down the panel with it.
const char* const sectionOrder[] = {
    "OUTPUT",          "STUTTER SETTINGS", "TIMESTRETCH", "SEQUENCER SETTINGS",
    "ONSET DETECTION", "BREAK SETTINGS",   "GENERAL",     "MIDI CC MAPPINGS"};

struct OptionsHarness : EditorHarness
{
    // No audio: the rows' bindings are checked value by value, and the audio thread's own rules
    // (in straight order the step count follows the slice count) would move some of them back.
    OptionsHarness() : EditorHarness(2.0, Audio::byTheTest)
    {
        // The panel is opened here, so each test starts with it showing.
        click("settings");
        // Lays the editor out at once, so that the positions the tests read belong to the opened
        // panel.
        editor->resized();
    }

    OptionsDialog& dialog() { return find<OptionsDialog>("options"); }

    // Top of a control inside the panel's scrolling content.
    int contentY(const juce::String& id) { return find<juce::Component>(id).getY(); }

    juce::String textOf(const juce::String& id, Kind kind)
    {
        // A toggle carries its own text. Sliders and combo boxes have a separate label whose id is
        // theirs plus ".label", as in options.decimation.label.
        if (kind == Kind::toggle)
            return find<juce::Button>(id).getButtonText();
        return find<juce::Label>(id + ".label").getText();
    }

    // The section a row sits in: the last header above it.
    juce::String sectionOf(const juce::String& id)
    {
        // Stays empty if the control is above the first header. The comparison holds only for
        // components with the same parent, because getY() is relative to the parent.
        juce::String section;
        for (const char* header : sectionOrder)
            if (contentY("options.section." + juce::String(header)) < contentY(id))
                section = header;
        return section;
    }

    // Sets a control as the user would and reads back the parameter's plain value.
    float moveControl(const BoundRow& row, const juce::String& id, double to)
    {
        // The notifications are synchronous so that the listeners have run by the time the
        // parameter is read below. For a combo box the target is the index from 0, not the item
        // id.
        switch (row.kind)
        {
            case Kind::slider:
                find<juce::Slider>(id).setValue(to, juce::sendNotificationSync);
                break;
            case Kind::toggle:
                find<juce::Button>(id).setToggleState(to > 0.5, juce::sendNotificationSync);
                break;
            case Kind::comboBox:
                find<juce::ComboBox>(id).setSelectedItemIndex(static_cast<int>(to),
                                                              juce::sendNotificationSync);
                break;
        }
        return value(row.param);
    }

    // Answers in the units moveControl() takes: the slider's value, 0 or 1 for a toggle, the index
    // from 0 for a combo box. The two can therefore be compared with the same numbers.
    double shownValue(const BoundRow& row, const juce::String& id)
    {
        switch (row.kind)
        {
            case Kind::slider:
                return find<juce::Slider>(id).getValue();
            case Kind::toggle:
                return find<juce::Button>(id).getToggleState() ? 1.0 : 0.0;
            case Kind::comboBox:
                return find<juce::ComboBox>(id).getSelectedItemIndex();
        }
        // Reached only if kind holds none of the three enumerators.
        return -1.0;
    }
};

TEST(OptionsDialog, EveryRowShowsItsTextRangeDefaultAndBindingInItsSection)
{
    OptionsHarness h;
    EXPECT_EQ(h.find<juce::Label>("options.title").getText(), "SETTINGS");

    // The first header has to lie below this button, so its position starts the chain of
    // comparisons.
    int previousHeaderY = h.contentY("options.initializePreset");
    for (const char* section : sectionOrder)
    {
        const int y = h.contentY("options.section." + juce::String(section));
        EXPECT_GT(y, previousHeaderY) << section << " comes in order";
        EXPECT_EQ(h.find<juce::Label>("options.section." + juce::String(section)).getText(), section);
        previousHeaderY = y;
    }

    // Row order is compared only between neighbours of the same section, since the order of the
    // sections themselves is covered by the headers above.
    juce::String previousSection;
    int previousRowY = 0;
    for (const auto& row : boundRows)
    {
        const juce::String id = "options." + juce::String(parameterId(row.param));
        SCOPED_TRACE(id);
        EXPECT_EQ(h.sectionOf(id), row.section);
        EXPECT_EQ(h.textOf(id, row.kind), row.text);
        if (previousSection == row.section)
        {
            EXPECT_GT(h.contentY(id), previousRowY) << "rows keep their order";
        }
        previousSection = row.section;
        previousRowY = h.contentY(id);

        if (row.kind == Kind::slider)
        {
            auto& slider = h.find<juce::Slider>(id);
            EXPECT_DOUBLE_EQ(slider.getMinimum(), row.start);
            EXPECT_DOUBLE_EQ(slider.getMaximum(), row.end);
            // A tolerance is needed because 0.1 has no exact binary form: passed through a float
            // it differs from the table's double by about 1.5e-9.
            EXPECT_NEAR(slider.getInterval(), row.step, 1e-6);
            // The default is read from the double-click value rather than the current one, so it
            // does not depend on what the slider shows at this moment.
            EXPECT_NEAR(slider.getDoubleClickReturnValue(), row.defaultValue, 1e-6);
            EXPECT_EQ(slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
            EXPECT_TRUE(slider.isTextBoxEditable());
        }
        if (row.kind == Kind::comboBox)
        {
            auto& box = h.find<juce::ComboBox>(id);
            // Has to stop the test on a mismatch, because the loop indexes the table's items by
            // the box's own count.
            ASSERT_EQ(box.getNumItems(), static_cast<int>(row.items.size()));
            for (int i = 0; i < box.getNumItems(); ++i)
                EXPECT_EQ(box.getItemText(i), row.items[static_cast<size_t>(i)]);
        }

        // Both ways: the control moves the parameter, the parameter moves the control back.
        const double there = row.kind == Kind::slider     ? row.end
                             : row.kind == Kind::comboBox ? static_cast<double>(row.items.size() - 1)
                                                          : 1.0 - row.defaultValue;
        // The two targets differ in each row, so a control that never moves cannot pass.
        // DECIMATION goes to 20 and back to 0, MIDI MODE to index 2 and back to 0, and ALLOW
        // REVERSE, which defaults to on, to 0 and back to 1. Sliders thus end at the start of
        // their range, which need not be their default: VOLUME is left at -100, not 0.
        const double back = row.kind == Kind::slider     ? row.start
                            : row.kind == Kind::comboBox ? 0.0
                                                         : row.defaultValue;
        EXPECT_NEAR(h.moveControl(row, id, there), there, 1e-3);
        h.processor->params().setNotifyingHost(row.param, static_cast<float>(back));
        // Runs the message loop, so that an update posted to it reaches the control before the
        // control is read.
        pumpMessages(20);
        EXPECT_NEAR(h.shownValue(row, id), back, 1e-3);
    }

    // These rows are only read, never moved, so the current value still is the starting value.
    for (const auto& row : onsetRows)
    {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(h.sectionOf(row.id), "ONSET DETECTION");
        EXPECT_EQ(h.textOf(row.id, row.kind), row.text);
        if (row.kind == Kind::slider)
        {
            auto& slider = h.find<juce::Slider>(row.id);
            EXPECT_DOUBLE_EQ(slider.getMinimum(), row.start);
            EXPECT_DOUBLE_EQ(slider.getMaximum(), row.end);
            EXPECT_DOUBLE_EQ(slider.getInterval(), row.step);
            EXPECT_DOUBLE_EQ(slider.getValue(), row.initial);
        }
        else if (row.kind == Kind::toggle)
        {
            EXPECT_EQ(h.find<juce::Button>(row.id).getToggleState(), row.initial > 0.5);
        }
        else
        {
            // Item ids count from 1, so an initial of 1 means the first entry, whose index is 0.
            EXPECT_EQ(h.find<juce::ComboBox>(row.id).getSelectedId(), static_cast<int>(row.initial));
        }
    }

    const char* methods[] = {"HFC (HIGH FREQUENCY CONTENT)",
                             "ENERGY",
                             "COMPLEX DOMAIN",
                             "PHASE",
                             "WEIGHTED PHASE",
                             "SPECTRAL DIFFERENCE",
                             "KULLBACK-LIEBLER",
                             "MODIFIED KULLBACK-LIEBLER",
                             "SPECTRAL FLUX",
                             "CONSENSUS (ALL METHODS)"};
    auto& method = h.find<juce::ComboBox>("options.onsetMethod");
    ASSERT_EQ(method.getNumItems(), 10);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(method.getItemText(i), methods[i]);
        // JUCE keeps id 0 for "nothing selected", so the ids start at 1. The last entry,
        // consensus, therefore has id 10, the number the preset test selects it by.
        EXPECT_EQ(method.getItemId(i), i + 1);
    }

    EXPECT_EQ(h.sectionOf("options.help"), "GENERAL");
    EXPECT_EQ(h.find<juce::Label>("options.help").getText(),
              "Add slice markers with secondary click on the waveform.\n"
              "Remove slice markers by double clicking a slice marker.");
    EXPECT_EQ(h.sectionOf("options.disableTooltips"), "GENERAL");
    EXPECT_EQ(h.find<juce::Button>("options.disableTooltips").getButtonText(), "DISABLE TOOLTIPS");
}

TEST(OptionsDialog, SlotRowsShareTheColumnWidth)
{
    OptionsHarness h;
    // The 40 is a margin of 20 on either side; the first cell starts at x 20.
    const int column = h.dialog().getViewport().getViewedComponent()->getWidth() - 40;
    // Eight cells leave seven gaps of 8, which is the 56. A content width of 820 would give a
    // column of 780 and cells of 724 / 8 = 90, with the remaining 4 pixels unused.
    const int cell = (column - 56) / 8;
    for (const char* prefix : {"options.preset", "options.cc"})
    {
        // Only the top and height are taken from the first button, so what is checked is that all
        // eight share them, not where the row lies.
        const auto first = h.find<juce::Button>(prefix + juce::String(1)).getBounds();
        for (int slot = 1; slot <= 8; ++slot)
        {
            const juce::String id = prefix + juce::String(slot);
            auto& button = h.find<juce::Button>(id);
            EXPECT_EQ(button.getButtonText(),
                      (juce::String(prefix) == "options.preset" ? "PRESET " : "CC ") + juce::String(slot));
            // Each button is its cell reduced by 2 on all sides. The -2 and +4 undo that reduction
            // for the measured button before it is applied again. With cells of 90, slot 2 has its
            // cell at 20 + 98 = 118 and its button at x 120, 86 wide.
            EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(20 + (slot - 1) * (cell + 8), first.getY() - 2,
                                                               cell, first.getHeight() + 4)
                                              .reduced(2))
                << id;
        }
    }
    EXPECT_EQ(h.find<juce::Button>("options.initializePreset").getButtonText(), "INITIALIZE PRESET");
    EXPECT_EQ(h.find<juce::Button>("options.clearAllMappings").getButtonText(), "CLEAR ALL MAPPINGS");
    // From top to bottom the order is preset slots, initialize button, CC slots, clear button and
    // then the first section.
    EXPECT_LT(h.contentY("options.preset1"), h.contentY("options.initializePreset"));
    EXPECT_LT(h.contentY("options.initializePreset"), h.contentY("options.cc1"));
    EXPECT_LT(h.contentY("options.cc1"), h.contentY("options.clearAllMappings"));
    EXPECT_LT(h.contentY("options.clearAllMappings"), h.contentY("options.section.OUTPUT"));
}

TEST(OptionsDialog, CCRowsFollowTheControlOrderUnderTheirHeadersWithTheFooterBelow)
{
    OptionsHarness h;
    // Control ids in the order they are shown, which is not numeric: 16 comes right after 11. Each
    // id from 0 to 33 appears once, so a new control needs an entry here.
    const int expectedOrder[] = {0,  1,  2,  11, 16, 12, 17, 13, 14, 18, 15, 19, 20, 21, 22, 23, 24,
                                 25, 26, 27, 28, 29, 30, 32, 10, 3,  4,  5,  6,  7,  8,  9,  31, 33};
    const int knobs = h.contentY("cc.knobsHeader");
    const int buttons = h.contentY("cc.buttonsHeader");
    EXPECT_GT(knobs, h.contentY("options.section.MIDI CC MAPPINGS"));
    EXPECT_EQ(h.find<juce::Label>("cc.knobsHeader").getText(), "KNOBS & SLIDERS");
    EXPECT_EQ(h.find<juce::Label>("cc.buttonsHeader").getText(), "BUTTONS & TOGGLES");

    // The first row must lie below the knobs header, and each later one below the row before it.
    int previousY = knobs;
    for (const int control : expectedOrder)
    {
        const auto id = "cc." + juce::String(control);
        SCOPED_TRACE(id);
        const auto c = static_cast<CCLearnManager::ControlID>(control);
        const int y = h.contentY(id + ".name");
        EXPECT_GT(y, previousY);
        // Checks both directions at once: a button control above the second header fails, and so
        // does a knob below it.
        EXPECT_EQ(CCLearnManager::isButtonControl(c), y > buttons);
        EXPECT_EQ(h.find<juce::Label>(id + ".name").getText(), CCLearnManager::getControlLabel(c));
        // No controller is mapped in a fresh harness, and an unmapped row shows two dashes.
        EXPECT_EQ(h.find<juce::Label>(id + ".controller").getText(), "--");
        EXPECT_EQ(h.find<juce::Button>(id + ".listen").getButtonText(), "LISTEN");
        EXPECT_EQ(h.find<juce::Button>(id + ".reset").getButtonText(), "RESET");
        EXPECT_EQ(h.find<juce::Component>(id + ".name").getWidth(), 200);
        EXPECT_EQ(h.find<juce::Component>(id + ".controller").getWidth(), 40);
        EXPECT_EQ(h.find<juce::Component>(id + ".listen").getWidth(), 80);
        EXPECT_EQ(h.find<juce::Component>(id + ".reset").getWidth(), 80);
        previousY = y;
    }

    // previousY now holds the top of the last row, so the version text has to start at least 55
    // below that.
    EXPECT_GE(h.contentY("options.version"), previousY + 25 + 30);
    EXPECT_TRUE(h.find<juce::Label>("options.version").getText().contains(JucePlugin_VersionString));
    // Joined with line breaks, so that a match cannot arise from the end of one label and the
    // start of the next.
    const auto credits = h.find<juce::Label>("options.credit1").getText() + "\n" +
                         h.find<juce::Label>("options.credit2").getText() + "\n" +
                         h.find<juce::Label>("options.credit3").getText();
    for (const char* credited : {"Rubber Band", "Knob artwork", "PaintCans", "Cherry Bomb"})
        EXPECT_TRUE(credits.contains(credited)) << credited;
}

TEST(OptionsDialog, ChoosingConsensusIsWhatTheActivePresetCaptures)
{
    OptionsHarness h;
    h.find<juce::ComboBox>("options.onsetMethod").setSelectedId(10, juce::sendNotificationSync);
    // Id 10 in the box has to come out as this word, which is also what the preset stores.
    EXPECT_EQ(h.dialog().getOnsetMethod(), "consensus");

    // The change reaches the active slot through the settings-changed handler.
    const auto stored = PresetManager::deserializePreset(h.processor->getInstancePresets().copyPresetSlot(1));
    // The optional is dereferenced next, so the test must end here if slot 1 could not be read.
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->onsetSettings["method"].toString(), "consensus");
}

TEST(OptionsDialog, TheRefinementAndSnapChoicesAreWhatTheActivePresetCaptures)
{
    OptionsHarness h;
    auto& refinement = h.find<juce::ComboBox>("options.onsetRefinement");
    ASSERT_EQ(refinement.getNumItems(), 2);
    EXPECT_EQ(refinement.getItemText(0), "ATTACK START");
    EXPECT_EQ(refinement.getItemText(1), "VARIANCE SPLIT");

    // Reads and parses slot 1 afresh on each call, so it reflects the change just made. If the
    // data cannot be parsed it returns an empty var, which equals neither refinement name.
    auto stored = [&h](const char* property)
    {
        const auto data =
            PresetManager::deserializePreset(h.processor->getInstancePresets().copyPresetSlot(1));
        return data.has_value() ? data->onsetSettings[property] : juce::var();
    };
    // The box starts at id 1, and JUCE notifies only when the id changes. Choosing 2 first makes
    // both selections real changes.
    refinement.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(stored("refinement").toString(), "variance");
    refinement.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(stored("refinement").toString(), "attack");

    const struct
    {
        const char* id;
        const char* property;
    } toggles[] = {{"options.snapAutoSlices", "snapAutoSlices"}, {"options.snapMarkers", "snapMarkers"}};
    for (const auto& t : toggles)
    {
        SCOPED_TRACE(t.id);
        auto& toggle = h.find<juce::ToggleButton>(t.id);
        // Both values are taken from the state before the loop starts: first its opposite, then
        // the state itself. snapMarkers, on at the start, goes off and then on again, so each pass
        // is a real change and sends a notification.
        for (const bool on : {!toggle.getToggleState(), toggle.getToggleState()})
        {
            toggle.setToggleState(on, juce::sendNotificationSync);
            EXPECT_EQ(static_cast<bool>(stored(t.property)), on);
        }
    }
}

TEST(OptionsDialog, PanelColoursComeFromTheWindowPalette)
{
    OptionsHarness h;
    // The expected colours are those of the light palette, so the test depends on the editor
    // opening in light mode.
    const auto palette = ThemePalette::lightMode();
    EXPECT_EQ(h.find<juce::Label>("options.title").findColour(juce::Label::textColourId), palette.text);
    EXPECT_EQ(h.find<juce::Label>("options.help").findColour(juce::Label::textColourId), palette.hintText);
    auto& slot = h.find<juce::TextButton>("options.preset1");
    EXPECT_EQ(slot.findColour(juce::TextButton::buttonColourId), palette.controlFill);
    // A slot that is on swaps its colours: the outline colour fills it and the background colour
    // is used for its text.
    EXPECT_EQ(slot.findColour(juce::TextButton::buttonOnColourId), palette.outline);
    EXPECT_EQ(slot.findColour(juce::TextButton::textColourOnId), palette.background);
    auto& box = h.find<juce::ComboBox>("options.onsetMethod");
    EXPECT_EQ(box.findColour(juce::ComboBox::backgroundColourId), palette.controlFill);
    EXPECT_EQ(box.findColour(juce::ComboBox::arrowColourId), palette.outline);
    auto& slider = h.find<juce::Slider>("options.decimation");
    EXPECT_EQ(slider.findColour(juce::Slider::trackColourId), palette.sliderTrack);
    EXPECT_EQ(slider.findColour(juce::Slider::backgroundColourId), palette.hintText);
    EXPECT_EQ(slider.findColour(juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);
    EXPECT_EQ(h.find<juce::Button>("options.outputStereo").findColour(juce::ToggleButton::textColourId),
              palette.text);

    // The panel's own frame: background inside, outline at the edge.
    auto& dialog = h.dialog();
    // Renders the panel into an image. The pixel compared is on the left edge halfway down, away
    // from the corners.
    const auto image = dialog.createComponentSnapshot(dialog.getLocalBounds());
    EXPECT_EQ(image.getPixelAt(0, dialog.getHeight() / 2), palette.outline);
}

TEST(OptionsDialog, APanelLowerThanItsContentScrollsAndKeepsItsRowWidths)
{
    OptionsHarness h;
    auto& viewport = h.dialog().getViewport();
    auto& content = *viewport.getViewedComponent();

    // Tall enough for everything: nothing to scroll.
    h.editor->setSize(840, 4000);
    // The case only means something if the content really fits, so the test stops otherwise. The
    // same goes for the opposite check after shrinking to 420.
    ASSERT_LE(content.getHeight(), viewport.getHeight());
    EXPECT_FALSE(viewport.getVerticalScrollBar().isVisible());

    h.editor->setSize(840, 420);
    ASSERT_GT(content.getHeight(), viewport.getHeight());
    EXPECT_TRUE(viewport.getVerticalScrollBar().isVisible());
    // The visible width leaves out the scroll bar, so the rows are neither covered by it nor in
    // need of sideways scrolling.
    EXPECT_EQ(content.getWidth(), viewport.getMaximumVisibleWidth());
    EXPECT_EQ(viewport.getViewPositionY(), 0);

    // The wheel over the panel scrolls it, whatever control is under the pointer.
    const auto settingsBefore = h.processor->getValueTreeState().copyState().toXmlString();
    // Wheel events go in through the editor's window, so they land on whichever control is under
    // the pointer, as they would for a user.
    WindowMouse mouse(*h.editor);
    // Turns the wheel down until the view's lower edge meets the end of the content. The limit of
    // 100 turns lets a panel that does not scroll fail at the next check instead of looping
    // forever.
    for (int turn = 0;
         turn < 100 && viewport.getViewPositionY() + viewport.getViewHeight() < content.getHeight(); ++turn)
        mouse.wheel(viewport, -1.0f);
    EXPECT_EQ(viewport.getViewPositionY() + viewport.getViewHeight(), content.getHeight())
        << "scrolled to the end";
    // Compares the whole parameter state as XML, so a slider or combo box that took a wheel turn
    // for itself would show up here.
    EXPECT_EQ(h.processor->getValueTreeState().copyState().toXmlString(), settingsBefore)
        << "no setting moved";

    // Control 33 is the last row in the display order, so it must be in view at the end. Its
    // bounds and the view area are both in the content's coordinates and can be compared directly.
    auto& lastRow = h.find<juce::Component>("cc.33.reset");
    EXPECT_TRUE(viewport.getViewArea().contains(lastRow.getBounds()));
    // The same widths as in the unscrolled panel, 80 for a button and 200 for the name: a lower
    // window must not squeeze the rows.
    EXPECT_EQ(lastRow.getWidth(), 80);
    EXPECT_EQ(h.find<juce::Component>("cc.33.name").getWidth(), 200);
}
} // namespace
