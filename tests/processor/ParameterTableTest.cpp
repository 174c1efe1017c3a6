/*
 * Holds a second, handwritten copy of the whole parameter table and compares a new processor with
 * it row by row, so a change on the processor's side has to be made here as well. The row's
 * position stands for both the host index and the Param value, and its kind decides which JUCE
 * class is expected and which columns are compared. A second test renders the same script twice,
 * once with the parameters listed as driving nothing moved away from their defaults, and requires
 * identical samples.
 */
#include "processor/VorloAudioProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// Selects the branch of the comparison below. A parameter with the right range but another JUCE
// class still fails, because each branch casts to its own class first.
enum class Kind
{
    floating,
    integer,
    boolean,
    choice
};

using Choices = std::vector<const char*>;

// One float type serves all kinds; the whole numbers used here are small enough to be exact in a
// float. The empty default for choices lets the other kinds leave that column out.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, step, skew; // floats and integers; unused for booleans and choices
    float defaultValue;           // real value, choice index, or 0/1
    Choices choices = {};
};

// One-letter names keep each table row to a single line.
constexpr auto F = Kind::floating;
constexpr auto I = Kind::integer;
constexpr auto B = Kind::boolean;
constexpr auto C = Kind::choice;

// The order of the texts matters as much as the wording, because a choice is stored by index: the
// playbackMode default of 2 means "Looping", and a text inserted before it would change that
// meaning.
const Choices playbackModes{"Oneshot Slice", "Oneshot Sample", "Looping", "Pingpong"};
const Choices joltModes{"Straight", "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
                        "9",        "10", "11", "12", "13", "14", "15", "16", "Re-rolling"};
const Choices dawModes{"INTERNAL", "MIDI ONLY"};
const Choices midiModes{"NOTE ON + OFF", "NOTE ON ONLY", "MIDI CLOCK"};

// The whole host-facing table, written out once: host order, kinds, ranges, steps, skews, defaults
// and choice texts. Saved sessions and presets depend on every value here.
const std::vector<Row>& table()
{
    // Built on the first call, once the choice lists above exist, and shared by later calls. A new
    // parameter needs its row at the same position as its Param value; a row put in elsewhere
    // shifts those after it and makes them fail too.
    static const std::vector<Row> rows = {
        {"rate", "Rate", F, 0.1f, 4.0f, 0.01f, 0.5f, 1.0f},
        {"outputVolume", "Output Volume", F, -100.0f, 24.0f, 0.1f, 2.0f, 0.0f},
        {"decimation", "Decimation", I, 0, 20, 1, 1, 0},
        {"outputStereo", "Output Stereo", B, 0, 1, 0, 0, 0},
        {"reverse", "Reverse", B, 0, 1, 0, 0, 0},
        {"numSlices", "Num Slices", I, 1, 128, 1, 1, 16},
        {"crossfade", "Crossfade", F, 0.0f, 5000.0f, 1.0f, 0.5f, 50.0f},
        {"playbackMode", "Playback Mode", C, 0, 3, 0, 0, 2, playbackModes},
        {"sourceBPM", "Sample BPM", F, 20.0f, 300.0f, 0.1f, 1.0f, 120.0f},
        {"targetBPM", "Project BPM", F, 20.0f, 300.0f, 0.1f, 1.0f, 175.0f},
        {"pitchPreserve", "Preserve Pitch", B, 0, 1, 0, 0, 0},
        {"stretch", "Stretch", F, 1.0f, 100.0f, 0.1f, 0.3f, 50.0f},
        {"stretchRate", "Stretch Rate", F, 1.0f, 1000.0f, 0.01f, 0.3f, 30.0f},
        {"timestretchBraindance", "Timestretch Braindance", F, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f},
        {"timestretchEnabled", "Timestretch Mode", B, 0, 1, 0, 0, 0},
        {"joltKnobMode", "JOLT", C, 0, 17, 0, 0, 0, joltModes},
        {"joltTrigger", "Jolt Trigger", B, 0, 1, 0, 0, 0},
        {"breakTrigger", "Break Trigger", B, 0, 1, 0, 0, 0},
        {"breakAmount", "BREAK", F, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f},
        {"breakAllowReverse", "Break Allow Reverse", B, 0, 1, 0, 0, 1},
        {"breakAllowStutter", "Break Allow Stutter", B, 0, 1, 0, 0, 1},
        {"breakAllowTimestretch", "Break Allow Timestretch", B, 0, 1, 0, 0, 1},
        {"breakAllowTapestop", "Break Allow Tapestop", B, 0, 1, 0, 0, 1},
        {"breakAllowJump", "Break Allow Jump", B, 0, 1, 0, 0, 1},
        {"breakAllowReroll", "Break Allow Reroll", B, 0, 1, 0, 0, 1},
        {"breakAllowBraindance", "Break Allow Braindance", B, 0, 1, 0, 0, 1},
        {"breakAllowDecimation", "Break Allow Decimation", B, 0, 1, 0, 0, 0},
        {"breakAllowTunnel", "Break Allow Tunnel", B, 0, 1, 0, 0, 0},
        {"tunnelEnabled", "Tunnel", B, 0, 1, 0, 0, 0},
        {"tunnelDurationMs", "Tunnel Duration (ms)", F, 100.0f, 4000.0f, 1.0f, 1.0f, 1000.0f},
        {"tunnelDistance", "Tunnel Distance", F, 1.0f, 32.0f, 1.0f, 1.0f, 1.0f},
        {"sequencerEnabled", "Sequencer", B, 0, 1, 0, 0, 0},
        {"sequencerNumSteps", "Seq Steps", I, 1, 128, 1, 1, 8},
        {"sequencerStepDuration", "Step Duration", F, 0.25f, 16.0f, 0.25f, 1.0f, 1.0f},
        {"sequencerSwing", "Swing", F, 0.0f, 100.0f, 0.1f, 1.0f, 0.0f},
        {"sequencerRandomize", "Randomize Order", B, 0, 1, 0, 0, 0},
        {"sequencerWithReplacement", "With Replacement", B, 0, 1, 0, 0, 0},
        {"sequencerRerollBeats", "Reroll Beats", I, 1, 64, 1, 1, 8},
        {"dawSequencing", "DAW Sequencing", C, 0, 1, 0, 0, 0, dawModes},
        {"midiSequencing", "MIDI Mode", C, 0, 2, 0, 0, 0, midiModes},
        {"stutterEnabled", "Stutter Enabled", B, 0, 1, 0, 0, 0},
        {"stutterTimes", "Stutter Times", I, 1, 64, 1, 1, 4},
        {"stutterRate", "Stutter Rate", F, 0.25f, 32.0f, 0.25f, 0.5f, 4.0f},
        {"stutterVolStart", "Vol Start dB", F, -60.0f, 6.0f, 0.1f, 1.0f, 0.0f},
        {"stutterVolEnd", "Vol End dB", F, -60.0f, 6.0f, 0.1f, 1.0f, 0.0f},
        {"stutterPitchStart", "Pitch Start st", F, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f},
        {"stutterPitchEnd", "Pitch End st", F, -24.0f, 24.0f, 0.1f, 1.0f, 0.0f},
        {"stutterXfadeMs", "Stutter XFade", F, 1.0f, 2000.0f, 1.0f, 0.5f, 3.0f},
        {"stutterBraindance", "Stutter Braindance", F, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f},
        {"tapeStopEnabled", "Tape Stop", B, 0, 1, 0, 0, 0},
        {"tapeStopOnTime", "Tape Stop On Time", F, 10.0f, 4000.0f, 1.0f, 0.5f, 300.0f},
        {"tapeStopOffTime", "Tape Stop Off Time", F, 10.0f, 4000.0f, 1.0f, 0.5f, 300.0f},
        {"breakReverseProbability", "Break Reverse Probability", F, 0.0f, 1.0f, 0.01f, 1.0f, 0.25f},
        {"breakStutterProbability", "Break Stutter Probability", F, 0.0f, 1.0f, 0.01f, 1.0f, 0.5f},
        {"breakStretchProbability", "Break Stretch Probability", F, 0.0f, 1.0f, 0.01f, 1.0f, 0.35f},
        {"breakReverseDurationMin", "Break Reverse Duration Min", F, 100.0f, 3000.0f, 1.0f, 1.0f, 250.0f},
        {"breakReverseDurationMax", "Break Reverse Duration Max", F, 100.0f, 3000.0f, 1.0f, 1.0f, 1000.0f},
        {"breakStutterStepsMin", "Break Stutter Steps Min", F, 4.0f, 16.0f, 1.0f, 1.0f, 4.0f},
        {"breakStutterStepsMax", "Break Stutter Steps Max", F, 4.0f, 16.0f, 1.0f, 1.0f, 8.0f},
        {"breakStretchDurationMin", "Break Stretch Duration Min", F, 100.0f, 3000.0f, 1.0f, 1.0f, 300.0f},
        {"breakStretchDurationMax", "Break Stretch Duration Max", F, 100.0f, 3000.0f, 1.0f, 1.0f, 1200.0f},
    };
    return rows;
}

// Parameters that exist for hosts, sessions and presets but drive nothing.
const char* const declaredOnly[] = {"joltTrigger",
                                    "breakTrigger",
                                    "sequencerRerollBeats",
                                    "breakReverseProbability",
                                    "breakStutterProbability",
                                    "breakStretchProbability",
                                    "breakReverseDurationMin",
                                    "breakReverseDurationMax",
                                    "breakStutterStepsMin",
                                    "breakStutterStepsMax",
                                    "breakStretchDurationMin",
                                    "breakStretchDurationMax"};
} // namespace

TEST(ParameterTable, EveryParameterHasItsKindRangeStepSkewDefaultAndChoices)
{
    VorloAudioProcessor processor;
    const auto& all = processor.getParameters();
    // This has to stop the test on a mismatch, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(static_cast<size_t>(all.size()), table().size());

    for (size_t i = 0; i < table().size(); ++i)
    {
        const auto& row = table()[i];
        SCOPED_TRACE(row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(all[static_cast<int>(i)]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterID(), juce::String(row.id)) << "host index " << i;
        EXPECT_EQ(p->getName(100), juce::String(row.name));
        EXPECT_EQ(p->getLabel(), juce::String());
        EXPECT_EQ(p->isAutomatable(), std::string_view(row.id) != "sequencerNumSteps");

        const auto& range = p->getNormalisableRange();
        // Scales with large defaults, since a trip through the 0 to 1 scale loses a little
        // precision: 1200 may be off by 0.012, while defaults up to 1 get 1e-5.
        const float tolerance = 1e-5f * std::max(1.0f, std::abs(row.defaultValue));
        // JUCE reports the default on the 0 to 1 scale, so it is turned back into real units
        // first. For crossfade, 50 of 5000 is 0.01, which a skew of 0.5 stores as 0.1, and
        // converting back gives 50.
        const float defaultValue = range.convertFrom0to1(p->getDefaultValue());
        switch (row.kind)
        {
            case Kind::floating:
                ASSERT_NE(dynamic_cast<juce::AudioParameterFloat*>(p), nullptr);
                EXPECT_FLOAT_EQ(range.start, row.start);
                EXPECT_FLOAT_EQ(range.end, row.end);
                EXPECT_FLOAT_EQ(range.interval, row.step);
                EXPECT_FLOAT_EQ(range.skew, row.skew);
                EXPECT_FALSE(range.symmetricSkew);
                EXPECT_NEAR(defaultValue, row.defaultValue, tolerance);
                break;
            case Kind::integer:
            {
                auto* integer = dynamic_cast<juce::AudioParameterInt*>(p);
                ASSERT_NE(integer, nullptr);
                EXPECT_EQ(integer->getRange().getStart(), static_cast<int>(row.start));
                EXPECT_EQ(integer->getRange().getEnd(), static_cast<int>(row.end));
                EXPECT_FLOAT_EQ(range.interval, row.step);
                // Rounded before comparing, because the conversion can land just below a whole
                // number and a plain cast would then drop it by one.
                EXPECT_EQ(juce::roundToInt(defaultValue), static_cast<int>(row.defaultValue));
                break;
            }
            case Kind::boolean:
                ASSERT_NE(dynamic_cast<juce::AudioParameterBool*>(p), nullptr);
                // A switch is on above the halfway point, so both sides are reduced to on or off
                // and no tolerance is needed.
                EXPECT_EQ(p->getDefaultValue() > 0.5f, row.defaultValue > 0.5f);
                break;
            case Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*>(p);
                ASSERT_NE(choice, nullptr);
                // The counts must agree before the texts are compared, otherwise the loop would
                // miss extra choices at the end of the parameter's list.
                ASSERT_EQ(choice->choices.size(), static_cast<int>(row.choices.size()));
                for (size_t c = 0; c < row.choices.size(); ++c)
                    EXPECT_EQ(choice->choices[static_cast<int>(c)], juce::String(row.choices[c])) << c;
                EXPECT_EQ(juce::roundToInt(defaultValue), static_cast<int>(row.defaultValue));
                break;
            }
        }
        // What the audio thread reads on a fresh instance is the default, in real units.
        EXPECT_NEAR(processor.params().value(static_cast<Param>(i)), row.defaultValue, tolerance);
    }
}

TEST(ParameterTable, DeclaredOnlyParametersChangeNothingThatIsHeard)
{
    // The same sequenced script with the declared-only parameters at their defaults and at their far
    // ends must sound sample for sample the same.
    auto renderWith = [](bool moved)
    {
        // Each render gets its own harness, so the second starts from the same state as the first
        // and differs only in the moved parameters.
        ProcessorHarness h;
        h.set(Param::sequencerStepDuration, 0.5f);
        h.set(Param::sequencerEnabled, 1.0f);
        // Stereo output is off by default. It is turned on so that the right channel can carry its
        // own signal, which makes comparing both channels worthwhile.
        h.set(Param::outputStereo, 1.0f);
        if (moved)
            for (const char* id : declaredOnly)
            {
                auto* p = h.processor->getValueTreeState().getParameter(id);
                // Goes to whichever end is farther from the default, on the 0 to 1 scale. A
                // breakReverseDurationMax of 1000 lies at about 0.31 of its range, so it moves to
                // the top, 3000; a default above 0.5 would move to the bottom instead.
                p->setValueNotifyingHost(p->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
            }
        // The block sizes run 256, 320, 384, 448, 512 and then repeat. Both renders use the same
        // sequence, so a difference cannot come from where the blocks are split.
        return h.render(48000, [](int i) { return 256 + 64 * (i % 5); });
    };

    const auto reference = renderWith(false);
    const auto moved = renderWith(true);
    // Two silent renders would also match, so the reference must first prove that it contains
    // sound.
    ASSERT_GT(reference.getMagnitude(0, 0, reference.getNumSamples()), 0.1f);
    // Compared exactly, without a tolerance: even a tiny difference would mean that one of the
    // listed parameters reaches the audio and no longer belongs in declaredOnly.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
            ASSERT_EQ(reference.getSample(c, i), moved.getSample(c, i)) << "channel " << c << " sample " << i;
}
