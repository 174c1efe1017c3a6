/*
 * Drives a whole processor with MIDI notes and controller messages and checks which slice sounds,
 * which parameters move and which window requests are raised. Messages are queued at sample
 * positions, a block call renders past them, and view then reads the player. Controller checks go
 * through sendCC, which also drains the deferred changes, since a parameter moved by a controller
 * is checked after that step. Queue, render, drain is the order those checks depend on.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
using Control = CCLearnManager::ControlID;

struct PlayerView
{
    int currentSlice;
    EnvelopeState envelopeState;
    bool isPlaying;
};

PlayerView view(VorloAudioProcessor& p)
{
    // All three fields come from one snapshot, so they describe the same moment of the voice.
    const auto s = p.getPlayer().getPlaybackSnapshot();
    return {s.voice.currentSlice, s.voice.envelope, s.voice.playing};
}

// Installs mappings directly, without the learn step. Two pairs may name the same controller
// number, which lets one knob drive two controls.
void map(VorloAudioProcessor& p, std::initializer_list<std::pair<Control, int>> mappings)
{
    juce::ValueTree tree("CCMappings");
    for (const auto& [control, cc] : mappings)
    {
        juce::ValueTree m("Mapping");
        m.setProperty("control", static_cast<int>(control), nullptr);
        m.setProperty("cc", cc, nullptr);
        tree.appendChild(m, nullptr);
    }
    p.getCCLearnManager().setState(tree);
}

// Sends one controller value in its own block and lets the host hear the deferred changes.
void sendCC(ProcessorHarness& h, int cc, int value)
{
    h.midi.controller(h.position, cc, value);
    h.block(64);
    h.processor->processDeferredChanges();
}
} // namespace

TEST(ProcessorMidi, NotesPlayTheirSliceModuloTheSliceCount)
{
    struct Case
    {
        int slices;
        int note;
        int expectedSlice;
    };
    // The slice is the note modulo the count: 13 % 8 = 5, 16 % 16 = 0, and 127 % 3 = 1 because 3 *
    // 42 = 126.
    const Case cases[] = {{8, 13, 5}, {16, 16, 0}, {16, 0, 0}, {3, 127, 1}};
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.set(Param::numSlices, static_cast<float>(c.slices));
        // Renders once before the note is queued, so the new slice count is in place when the note
        // arrives.
        h.block(64);
        h.midi.noteOn(h.position + 10, c.note);
        h.block(64);
        EXPECT_EQ(view(*h.processor).currentSlice, c.expectedSlice) << c.slices << " slices, note " << c.note;
    }
}

TEST(ProcessorMidi, NoteOffReleasesOnlyInNoteOnAndOffMode)
{
    struct Case
    {
        int midiMode;
        bool released;
    };
    for (const Case c : {Case{0, true}, Case{1, false}})
    {
        ProcessorHarness h;
        h.set(Param::midiSequencing, static_cast<float>(c.midiMode));
        h.midi.noteOn(5, 40);
        h.midi.noteOff(3000, 41); // a different note still releases the voice
        // This block covers samples 0 to 1999 and stops short of the note-off at 3000, so the
        // voice must still play in both modes.
        h.block(2000);
        ASSERT_TRUE(view(*h.processor).isPlaying);
        // Ends at sample 3100, 100 samples after the note-off, while a released voice is still
        // fading rather than finished.
        h.block(1100);
        EXPECT_EQ(view(*h.processor).envelopeState == EnvelopeState::fadingOut, c.released)
            << "mode " << c.midiMode;
    }
}

TEST(ProcessorMidi, NotesAreIgnoredWhileStretchingOrStuttering)
{
    {
        ProcessorHarness h;
        h.set(Param::timestretchEnabled, 1.0f);
        h.midi.noteOn(10, 3);
        h.block(256);
        EXPECT_FALSE(view(*h.processor).isPlaying);
    }
    {
        ProcessorHarness h;
        // Slice 2 has to sound before stutter starts; the later note 7 is ignored if the slice is
        // still 2.
        h.midi.noteOn(0, 2);
        h.block(256);
        h.set(Param::stutterEnabled, 1.0f);
        h.block(256);
        ASSERT_TRUE(h.processor->getPlayer().isStutterActive());
        h.midi.noteOn(h.position + 5, 7);
        h.block(64);
        EXPECT_EQ(view(*h.processor).currentSlice, 2);
    }
}

TEST(ProcessorMidi, LearnAssignsTheNextControllerAndSwallowsIt)
{
    ProcessorHarness h;
    h.processor->getCCLearnManager().beginLearning(Control::reverse);
    sendCC(h, 20, 127);
    EXPECT_EQ(h.processor->getCCLearnManager().getMappedController(Control::reverse), 20);
    EXPECT_FALSE(h.processor->getCCLearnManager().isLearning());
    EXPECT_FALSE(h.processor->params().isOn(Param::reverse)) << "the learning message has no other effect";

    // The learned controller was left at 127, so it must fall below the threshold before a second
    // 127 counts as a new press.
    sendCC(h, 20, 0);
    sendCC(h, 20, 127);
    EXPECT_TRUE(h.processor->params().isOn(Param::reverse));
    EXPECT_TRUE(h.processor->getWindowRequests().reverseHeld.load());
}

TEST(ProcessorMidi, ButtonsToggleOnRisingCrossingsOnly)
{
    ProcessorHarness h;
    map(*h.processor, {{Control::reverse, 21}, {Control::stretchToggle, 21}});
    // The values cross from 63 to 64 once; 100, 70, 120 and 90 all stay at or above 64. A second
    // toggle would leave both switches off again.
    for (int v : {0, 60, 63, 64, 100, 70, 120, 90}) // one crossing
        sendCC(h, 21, v);
    EXPECT_TRUE(h.processor->params().isOn(Param::reverse));
    EXPECT_TRUE(h.processor->params().isOn(Param::timestretchEnabled)) << "two controls on one controller";
    for (int v : {63, 64}) // drop to 63 and cross again
        sendCC(h, 21, v);
    EXPECT_FALSE(h.processor->params().isOn(Param::reverse));
    EXPECT_FALSE(h.processor->params().isOn(Param::timestretchEnabled));
}

TEST(ProcessorMidi, ContinuousControlsAndSpecialMappings)
{
    ProcessorHarness h;
    map(*h.processor, {{Control::breakKnob, 1},
                       {Control::numSlices, 2},
                       {Control::joltKnob, 3},
                       {Control::tunnelToggle, 4},
                       {Control::fileNavigator, 5},
                       {Control::autoButton, 6}});

    sendCC(h, 1, 127);
    EXPECT_FLOAT_EQ(h.value(Param::breakAmount), 100.0f);
    sendCC(h, 1, 0);
    EXPECT_FLOAT_EQ(h.value(Param::breakAmount), 0.0f);

    struct SliceCase
    {
        int value;
        int slices;
    };
    // The range 0 to 127 maps linearly onto 1 to 64 slices: 64 gives 1 + 64 / 127 * 63 = 32.75,
    // which rounds to 33.
    for (const SliceCase c : {SliceCase{0, 1}, SliceCase{127, 64}, SliceCase{64, 33}})
    {
        sendCC(h, 2, c.value);
        EXPECT_EQ(h.processor->params().asInt(Param::numSlices), c.slices) << c.value;
    }

    // JOLT knob: value 127 is "Re-rolling"; 32 rounds to 4.28 -> mode 5, the pattern "4".
    sendCC(h, 3, 32);
    EXPECT_EQ(h.processor->getJoltMode(), 5);
    EXPECT_EQ(h.processor->params().asInt(Param::joltKnobMode), 4);
    h.block(64);
    EXPECT_EQ(h.processor->getJoltMode(), 5) << "the knob parameter agrees, so the mode stays";

    // Tunnel switch: on above 71, off at 56 or below, nothing in between.
    struct TunnelCase
    {
        int value;
        bool on;
    };
    // The cases run in order on one processor, and each depends on the state the last one left: 57
    // keeps the switch on because 72 turned it on.
    for (const TunnelCase c : {TunnelCase{71, false}, TunnelCase{72, true}, TunnelCase{57, true},
                               TunnelCase{100, true}, TunnelCase{56, false}, TunnelCase{30, false}})
    {
        sendCC(h, 4, c.value);
        EXPECT_EQ(h.processor->params().isOn(Param::tunnelEnabled), c.on) << c.value;
    }

    sendCC(h, 5, 127);
    // Reading with exchange clears the request as it is checked, as a consumer of the flag would.
    EXPECT_TRUE(h.processor->getWindowRequests().fileNavigatorRequested.exchange(false));
    EXPECT_FLOAT_EQ(h.processor->getWindowRequests().fileNavigatorValue.load(), 1.0f);

    sendCC(h, 6, 10);
    EXPECT_FALSE(h.processor->getWindowRequests().autoSliceRequested.load());
    sendCC(h, 6, 127);
    EXPECT_TRUE(h.processor->getWindowRequests().autoSliceRequested.exchange(false));
}
