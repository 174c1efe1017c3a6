#include "processor/ParameterLayout.h"

#include "engine/TempoRange.h"

#include "processor/ParameterIds.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

void addFloat(Layout& layout, const char* id, const char* name, float start, float end, float step,
              float skew, float defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, 1}, name, juce::NormalisableRange<float>(start, end, step, skew),
        defaultValue));
}

void addInt(Layout& layout, const char* id, const char* name, int min, int max, int defaultValue)
{
    layout.add(
        std::make_unique<juce::AudioParameterInt>(juce::ParameterID{id, 1}, name, min, max, defaultValue));
}

void addBool(Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID{id, 1}, name, defaultValue));
}

void addChoice(Layout& layout, const char* id, const char* name, const juce::StringArray& choices,
               int defaultIndex)
{
    layout.add(
        std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, 1}, name, choices, defaultIndex));
}
} // namespace

juce::StringArray joltModeChoices()
{
    juce::StringArray choices{"Straight"};
    for (int i = 1; i <= 16; ++i)
        choices.add(juce::String(i));
    choices.add("Re-rolling");
    return choices;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace ParamIds;
    Layout layout;

    addFloat(layout, rate, "Rate", 0.1f, 4.0f, 0.01f, 0.5f, 1.0f);
    addFloat(layout, outputVolume, "Output Volume", -100.0f, 24.0f, 0.1f, 2.0f, 0.0f);
    addInt(layout, decimation, "Decimation", 0, 20, 0);
    addBool(layout, outputStereo, "Output Stereo", false);
    addBool(layout, reverse, "Reverse", false);
    addInt(layout, numSlices, "Num Slices", 1, 128, 16);
    addFloat(layout, crossfade, "Crossfade", 0.0f, 5000.0f, 1.0f, 0.5f, 50.0f);
    addChoice(layout, playbackMode, "Playback Mode",
              {"Oneshot Slice", "Oneshot Sample", "Looping", "Pingpong"}, 2);
    addFloat(layout, sourceBPM, "Sample BPM", TempoRange::minBpm, TempoRange::maxBpm, 0.1f, 1.0f, 120.0f);
    addFloat(layout, targetBPM, "Project BPM", TempoRange::minBpm, TempoRange::maxBpm, 0.1f, 1.0f, 175.0f);
    addBool(layout, pitchPreserve, "Preserve Pitch", false);
    addFloat(layout, stretch, "Stretch", 1.0f, 100.0f, 0.1f, 0.3f, 50.0f);
    addFloat(layout, stretchRate, "Stretch Rate", 1.0f, 1000.0f, 0.01f, 0.3f, 30.0f);
    addFloat(layout, timestretchBraindance, "Timestretch Braindance", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f);
    addBool(layout, timestretchEnabled, "Timestretch Mode", false);
    addChoice(layout, joltKnobMode, "JOLT", joltModeChoices(), 0);
    addBool(layout, joltTrigger, "Jolt Trigger", false);
    addBool(layout, breakTrigger, "Break Trigger", false);
    addFloat(layout, breakAmount, "BREAK", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f);
    addBool(layout, breakAllowReverse, "Break Allow Reverse", true);
    addBool(layout, breakAllowStutter, "Break Allow Stutter", true);
    addBool(layout, breakAllowTimestretch, "Break Allow Timestretch", true);
    addBool(layout, breakAllowTapestop, "Break Allow Tapestop", true);
    addBool(layout, breakAllowJump, "Break Allow Jump", true);
    addBool(layout, breakAllowReroll, "Break Allow Reroll", true);
    addBool(layout, breakAllowBraindance, "Break Allow Braindance", true);
    addBool(layout, breakAllowDecimation, "Break Allow Decimation", false);
    addBool(layout, breakAllowTunnel, "Break Allow Tunnel", false);
    addBool(layout, tunnelEnabled, "Tunnel", false);
    addFloat(layout, tunnelDurationMs, "Tunnel Duration (ms)", 100.0f, 4000.0f, 1.0f, 1.0f, 1000.0f);
    addFloat(layout, tunnelDistance, "Tunnel Distance", 1.0f, 32.0f, 1.0f, 1.0f, 1.0f);
    addBool(layout, sequencerEnabled, "Sequencer", false);
    layout.add(std::make_unique<NonAutomatableIntParameter>(juce::ParameterID{sequencerNumSteps, 1},
                                                            "Seq Steps", 1, 128, 8));
    addFloat(layout, sequencerStepDuration, "Step Duration", 0.25f, 16.0f, 0.25f, 1.0f, 1.0f);
    addFloat(layout, sequencerSwing, "Swing", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    addBool(layout, sequencerRandomize, "Randomize Order", false);
    addBool(layout, sequencerWithReplacement, "With Replacement", false);
    addInt(layout, sequencerRerollBeats, "Reroll Beats", 1, 64, 8);
    addChoice(layout, dawSequencing, "DAW Sequencing", {"INTERNAL", "MIDI ONLY"}, 0);
    addChoice(layout, midiSequencing, "MIDI Mode", {"NOTE ON + OFF", "NOTE ON ONLY", "MIDI CLOCK"}, 0);
    addBool(layout, stutterEnabled, "Stutter Enabled", false);
    addInt(layout, stutterTimes, "Stutter Times", 1, 64, 4);
    addFloat(layout, stutterRate, "Stutter Rate", 0.25f, 32.0f, 0.25f, 0.5f, 4.0f);
    addFloat(layout, stutterVolStart, "Vol Start dB", -60.0f, 6.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, stutterVolEnd, "Vol End dB", -60.0f, 6.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, stutterPitchStart, "Pitch Start st", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, stutterPitchEnd, "Pitch End st", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addFloat(layout, stutterXfadeMs, "Stutter XFade", 1.0f, 2000.0f, 1.0f, 0.5f, 3.0f);
    addFloat(layout, stutterBraindance, "Stutter Braindance", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f);
    addBool(layout, tapeStopEnabled, "Tape Stop", false);
    addFloat(layout, tapeStopOnTime, "Tape Stop On Time", 10.0f, 4000.0f, 1.0f, 0.5f, 300.0f);
    addFloat(layout, tapeStopOffTime, "Tape Stop Off Time", 10.0f, 4000.0f, 1.0f, 0.5f, 300.0f);
    addFloat(layout, breakReverseProbability, "Break Reverse Probability", 0.0f, 1.0f, 0.01f, 1.0f, 0.25f);
    addFloat(layout, breakStutterProbability, "Break Stutter Probability", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f);
    addFloat(layout, breakStretchProbability, "Break Stretch Probability", 0.0f, 1.0f, 0.01f, 1.0f, 0.35f);
    addFloat(layout, breakReverseDurationMin, "Break Reverse Duration Min", 100.0f, 3000.0f, 1.0f, 1.0f,
             250.0f);
    addFloat(layout, breakReverseDurationMax, "Break Reverse Duration Max", 100.0f, 3000.0f, 1.0f, 1.0f,
             1000.0f);
    addFloat(layout, breakStutterStepsMin, "Break Stutter Steps Min", 4.0f, 16.0f, 1.0f, 1.0f, 4.0f);
    addFloat(layout, breakStutterStepsMax, "Break Stutter Steps Max", 4.0f, 16.0f, 1.0f, 1.0f, 8.0f);
    addFloat(layout, breakStretchDurationMin, "Break Stretch Duration Min", 100.0f, 3000.0f, 1.0f, 1.0f,
             300.0f);
    addFloat(layout, breakStretchDurationMax, "Break Stretch Duration Max", 100.0f, 3000.0f, 1.0f, 1.0f,
             1200.0f);

    return layout;
}
