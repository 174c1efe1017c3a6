/*
 * Holds each host parameter's range, default, kind and id in one constexpr array indexed by Param.
 * Row builders fill in the fields a kind doesn't need, so a row states only what differs.
 * definition() subscripts the array directly, which works only while row i describes the parameter
 * with value i; consistent() checks that during compilation and the static_assert stops the build
 * otherwise. The layout builds the JUCE objects from these rows, and the handles use the same ids
 * and kinds to find and cast them.
 */
#pragma once

#include "engine/TempoRange.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <array>
#include <cstddef>

// Selects the JUCE class in createParameter() and the cast in ParameterHandles::value(); a new
// kind needs a branch in both, or its values would be read as a float parameter.
enum class ParameterKind
{
    floating,
    integer,
    boolean,
    choice
};

// One host parameter as the host sees it. Integers keep whole numbers in the float fields;
// booleans and choices use start 0 and end 1 or the last choice index, so a clamp works for all.
struct ParameterDefinition
{
    // Repeats the row's own position, so consistent() can tell when a row has been moved or left
    // out.
    Param param;
    // Must be unique, as the handles find the parameter by this text.
    const char* id;
    const char* name;
    ParameterKind kind;
    float start;
    float end;
    // Snapping interval, handed to JUCE for floating rows only; the builders set 1 for the other
    // kinds.
    float step;
    // Bends the control's travel: below 1 gives low values more room, above 1 the high ones. Rate
    // at half travel is 0.1 + 3.9 * 0.5^(1 / 0.5) = 1.075, where a skew of 1 would give 2.05.
    float skew;
    float defaultValue; // real value, choice index, or 0 / 1
    // Points at one of the ParameterChoices arrays, which have static storage, so the row can keep
    // the bare pointer; null with numChoices 0 for the other kinds.
    const char* const* choices;
    int numChoices;
    // False is accepted for integer rows only, the kind with a non-automatable class in the
    // layout.
    bool automatable;
};

namespace ParameterChoices
{
// The position is the parameter's value: Looping is 2. Reordering would change what a stored index
// means, and even appending raises the range's end, which moves the normalised value of all but
// the first index.
inline constexpr const char* playbackMode[] = {"Oneshot Slice", "Oneshot Sample", "Looping", "Pingpong"};
// Eighteen entries, indices 0 to 17: from 1 to 16 the index equals the label, with Straight at 0
// and Re-rolling at 17.
inline constexpr const char* joltKnobMode[] = {"Straight", "1",  "2",  "3",  "4",  "5",
                                               "6",        "7",  "8",  "9",  "10", "11",
                                               "12",       "13", "14", "15", "16", "Re-rolling"};
inline constexpr const char* dawSequencing[] = {"INTERNAL", "MIDI ONLY"};
inline constexpr const char* midiSequencing[] = {"NOTE ON + OFF", "NOTE ON ONLY", "MIDI CLOCK"};
} // namespace ParameterChoices

// Row builders, one per kind, so each row below reads like the host sees the parameter.
namespace ParameterRows
{
// Arguments follow the struct's field order, since the return initialises the aggregate by
// position; the trailing defaults suit rows that have no choices and may be automated.
constexpr ParameterDefinition row(Param p, const char* id, const char* name, ParameterKind kind, float start,
                                  float end, float step, float skew, float defaultValue,
                                  const char* const* choices = nullptr, int numChoices = 0,
                                  bool automatable = true) noexcept
{
    return {p, id, name, kind, start, end, step, skew, defaultValue, choices, numChoices, automatable};
}

constexpr ParameterDefinition floating(Param p, const char* id, const char* name, float start, float end,
                                       float step, float skew, float defaultValue) noexcept
{
    return row(p, id, name, ParameterKind::floating, start, end, step, skew, defaultValue);
}

// Bounds and default go into float fields; whole numbers this small are exact in a float, so the
// casts back to int in the layout lose nothing.
constexpr ParameterDefinition integer(Param p, const char* id, const char* name, int min, int max,
                                      int defaultValue, bool automatable = true) noexcept
{
    return row(p, id, name, ParameterKind::integer, static_cast<float>(min), static_cast<float>(max), 1.0f,
               1.0f, static_cast<float>(defaultValue), nullptr, 0, automatable);
}

constexpr ParameterDefinition boolean(Param p, const char* id, const char* name, bool defaultValue) noexcept
{
    return row(p, id, name, ParameterKind::boolean, 0.0f, 1.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f);
}

// N is deduced from the array, so count and range follow it: four playback modes give end 3 and
// numChoices 4. A real array has to be passed, not a pointer.
template <size_t N>
constexpr ParameterDefinition choice(Param p, const char* id, const char* name,
                                     const char* const (&choices)[N], int defaultIndex) noexcept
{
    return row(p, id, name, ParameterKind::choice, 0.0f, static_cast<float>(N - 1), 1.0f, 1.0f,
               static_cast<float>(defaultIndex), choices, static_cast<int>(N));
}

// clang-format off
inline constexpr std::array<ParameterDefinition, numParams> rows{{
    floating(Param::rate, "rate", "Rate", 0.1f, 4.0f, 0.01f, 0.5f, 1.0f),
    floating(Param::outputVolume, "outputVolume", "Output Volume", -100.0f, 24.0f, 0.1f, 2.0f, 0.0f),
    integer(Param::decimation, "decimation", "Decimation", 0, 20, 0),
    boolean(Param::outputStereo, "outputStereo", "Output Stereo", false),
    boolean(Param::reverse, "reverse", "Reverse", false),
    integer(Param::numSlices, "numSlices", "Num Slices", 1, 128, 16),
    floating(Param::crossfade, "crossfade", "Crossfade", 0.0f, 5000.0f, 1.0f, 0.5f, 50.0f),
    choice(Param::playbackMode, "playbackMode", "Playback Mode", ParameterChoices::playbackMode, 2),
    floating(Param::sourceBPM, "sourceBPM", "Sample BPM", TempoRange::minBpm, TempoRange::maxBpm, 0.1f, 1.0f, 120.0f),
    floating(Param::targetBPM, "targetBPM", "Project BPM", TempoRange::minBpm, TempoRange::maxBpm, 0.1f, 1.0f, 175.0f),
    boolean(Param::pitchPreserve, "pitchPreserve", "Preserve Pitch", false),
    floating(Param::stretch, "stretch", "Stretch", 1.0f, 100.0f, 0.1f, 0.3f, 50.0f),
    floating(Param::stretchRate, "stretchRate", "Stretch Rate", 1.0f, 1000.0f, 0.01f, 0.3f, 30.0f),
    floating(Param::timestretchBraindance, "timestretchBraindance", "Timestretch Braindance", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f),
    boolean(Param::timestretchEnabled, "timestretchEnabled", "Timestretch Mode", false),
    choice(Param::joltKnobMode, "joltKnobMode", "JOLT", ParameterChoices::joltKnobMode, 0),
    boolean(Param::joltTrigger, "joltTrigger", "Jolt Trigger", false),
    boolean(Param::breakTrigger, "breakTrigger", "Break Trigger", false),
    floating(Param::breakAmount, "breakAmount", "BREAK", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f),
    boolean(Param::breakAllowReverse, "breakAllowReverse", "Break Allow Reverse", true),
    boolean(Param::breakAllowStutter, "breakAllowStutter", "Break Allow Stutter", true),
    boolean(Param::breakAllowTimestretch, "breakAllowTimestretch", "Break Allow Timestretch", true),
    boolean(Param::breakAllowTapestop, "breakAllowTapestop", "Break Allow Tapestop", true),
    boolean(Param::breakAllowJump, "breakAllowJump", "Break Allow Jump", true),
    boolean(Param::breakAllowReroll, "breakAllowReroll", "Break Allow Reroll", true),
    boolean(Param::breakAllowBraindance, "breakAllowBraindance", "Break Allow Braindance", true),
    boolean(Param::breakAllowDecimation, "breakAllowDecimation", "Break Allow Decimation", false),
    boolean(Param::breakAllowTunnel, "breakAllowTunnel", "Break Allow Tunnel", false),
    boolean(Param::tunnelEnabled, "tunnelEnabled", "Tunnel", false),
    floating(Param::tunnelDurationMs, "tunnelDurationMs", "Tunnel Duration (ms)", 100.0f, 4000.0f, 1.0f, 1.0f, 1000.0f),
    floating(Param::tunnelDistance, "tunnelDistance", "Tunnel Distance", 1.0f, 32.0f, 1.0f, 1.0f, 1.0f),
    boolean(Param::sequencerEnabled, "sequencerEnabled", "Sequencer", false),
    // Sequence length is structural, not something to automate.
    integer(Param::sequencerNumSteps, "sequencerNumSteps", "Seq Steps", 1, 128, 8, false),
    floating(Param::sequencerStepDuration, "sequencerStepDuration", "Step Duration", 0.25f, 16.0f, 0.25f, 1.0f, 1.0f),
    floating(Param::sequencerSwing, "sequencerSwing", "Swing", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f),
    boolean(Param::sequencerRandomize, "sequencerRandomize", "Randomize Order", false),
    boolean(Param::sequencerWithReplacement, "sequencerWithReplacement", "With Replacement", false),
    integer(Param::sequencerRerollBeats, "sequencerRerollBeats", "Reroll Beats", 1, 64, 8),
    choice(Param::dawSequencing, "dawSequencing", "DAW Sequencing", ParameterChoices::dawSequencing, 0),
    choice(Param::midiSequencing, "midiSequencing", "MIDI Mode", ParameterChoices::midiSequencing, 0),
    boolean(Param::stutterEnabled, "stutterEnabled", "Stutter Enabled", false),
    integer(Param::stutterTimes, "stutterTimes", "Stutter Times", 1, 64, 4),
    floating(Param::stutterRate, "stutterRate", "Stutter Rate", 0.25f, 32.0f, 0.25f, 0.5f, 4.0f),
    floating(Param::stutterVolStart, "stutterVolStart", "Vol Start dB", -60.0f, 6.0f, 0.1f, 1.0f, 0.0f),
    floating(Param::stutterVolEnd, "stutterVolEnd", "Vol End dB", -60.0f, 6.0f, 0.1f, 1.0f, 0.0f),
    floating(Param::stutterPitchStart, "stutterPitchStart", "Pitch Start st", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f),
    floating(Param::stutterPitchEnd, "stutterPitchEnd", "Pitch End st", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f),
    floating(Param::stutterXfadeMs, "stutterXfadeMs", "Stutter XFade", 1.0f, 2000.0f, 1.0f, 0.5f, 3.0f),
    floating(Param::stutterBraindance, "stutterBraindance", "Stutter Braindance", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f),
    boolean(Param::tapeStopEnabled, "tapeStopEnabled", "Tape Stop", false),
    floating(Param::tapeStopOnTime, "tapeStopOnTime", "Tape Stop On Time", 10.0f, 4000.0f, 1.0f, 0.5f, 300.0f),
    floating(Param::tapeStopOffTime, "tapeStopOffTime", "Tape Stop Off Time", 10.0f, 4000.0f, 1.0f, 0.5f, 300.0f),
    floating(Param::breakReverseProbability, "breakReverseProbability", "Break Reverse Probability", 0.0f, 1.0f, 0.01f, 1.0f, 0.25f),
    floating(Param::breakStutterProbability, "breakStutterProbability", "Break Stutter Probability", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f),
    floating(Param::breakStretchProbability, "breakStretchProbability", "Break Stretch Probability", 0.0f, 1.0f, 0.01f, 1.0f, 0.35f),
    floating(Param::breakReverseDurationMin, "breakReverseDurationMin", "Break Reverse Duration Min", 100.0f, 3000.0f, 1.0f, 1.0f, 250.0f),
    floating(Param::breakReverseDurationMax, "breakReverseDurationMax", "Break Reverse Duration Max", 100.0f, 3000.0f, 1.0f, 1.0f, 1000.0f),
    floating(Param::breakStutterStepsMin, "breakStutterStepsMin", "Break Stutter Steps Min", 4.0f, 16.0f, 1.0f, 1.0f, 4.0f),
    floating(Param::breakStutterStepsMax, "breakStutterStepsMax", "Break Stutter Steps Max", 4.0f, 16.0f, 1.0f, 1.0f, 8.0f),
    floating(Param::breakStretchDurationMin, "breakStretchDurationMin", "Break Stretch Duration Min", 100.0f, 3000.0f, 1.0f, 1.0f, 300.0f),
    floating(Param::breakStretchDurationMax, "breakStretchDurationMax", "Break Stretch Duration Max", 100.0f, 3000.0f, 1.0f, 1.0f, 1200.0f),
}};
// clang-format on
} // namespace ParameterRows

// Every host parameter written once, in host index order: the layout, the cached handles and every
// clamp of a parameter's value read it. The order, ids, ranges and defaults are what saved sessions
// and presets hold; they must never change.
struct ParameterTable
{
    static constexpr const std::array<ParameterDefinition, numParams>& all() noexcept
    {
        return ParameterRows::rows;
    }
    static constexpr const ParameterDefinition& definition(Param p) noexcept
    {
        // No bounds check: p must be a real enumerator, 0 to 60.
        return all()[static_cast<size_t>(p)];
    }

    // A value held to the parameter's range (integer types get its whole-number range).
    template <typename Number> static constexpr Number clamp(Param p, Number value) noexcept
    {
        const auto& s = definition(p);
        // The bounds are cast to the caller's type first, so an int stays an int: 200 for
        // numSlices gives 128, and 0 gives 1. std::clamp needs start <= end, which consistent()
        // has established.
        return std::clamp(value, static_cast<Number>(s.start), static_cast<Number>(s.end));
    }

    // What the host must never see change shape: rows in host order, unique ids, defaults in range.
    static constexpr bool consistent() noexcept
    {
        const auto& rows = all();
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            // The index test also catches a row missing at the end, which would be zero-filled and
            // so claim to be param 0. Start must be strictly below end because normalising divides
            // by the width of the range.
            if (static_cast<size_t>(row.param) != i || !(row.start < row.end) ||
                row.defaultValue < row.start || row.defaultValue > row.end ||
                (!row.automatable && row.kind != ParameterKind::integer))
                return false;
            // Looking back at earlier rows is enough, as each pair is met once when the later row
            // is reached.
            for (size_t j = 0; j < i; ++j)
                if (sameText(rows[j].id, row.id))
                    return false;
        }
        return true;
    }

private:
    // Compares by hand because std::strcmp is not constexpr.
    static constexpr bool sameText(const char* a, const char* b) noexcept
    {
        // Testing only a for the terminator is enough: if b ends first, its 0 differs from *a and
        // the loop stops. "stretch" against "stretchRate" stops at 0 and R, so they count as
        // different.
        while (*a != 0 && *a == *b)
        {
            ++a;
            ++b;
        }
        return *a == *b;
    }
};

// Evaluated by the compiler, so swapping two rows or repeating an id fails the build. It doesn't
// look at paramIdsInOrder, which has to be kept in step by hand.
static_assert(ParameterTable::consistent(), "the parameter table is out of host order or inconsistent");

inline constexpr const char* paramId(Param p) noexcept
{
    return ParameterTable::definition(p).id;
}

// The id a parameter has in the host and in saved state.
constexpr const char* parameterId(Param p) noexcept
{
    return ParameterTable::definition(p).id;
}
