/*
 * Fixes the identity of every host parameter: an enumerator gives its position, a string constant
 * gives its id, and an array joins the two by index. The enumerators carry no explicit values, so
 * a parameter's index is simply its place in the list, and ParameterHandles and ParameterTable
 * both use that number as an array subscript. Enum, id array and table rows therefore have to stay
 * in the same order and at the same length.
 */
#pragma once

#include <array>
#include <cstddef>

// Host parameters in host index order; the order must never change.
enum class Param : int
{
    // Index 0; inserting anything above an existing entry would shift all later ones to other
    // array slots and host indices.
    rate,
    outputVolume,
    decimation,
    outputStereo,
    reverse,
    numSlices,
    crossfade,
    // Carries a choice index rather than a quantity: 0 to 3 into ParameterChoices::playbackMode,
    // so the default of 2 is Looping.
    playbackMode,
    sourceBPM,
    targetBPM,
    pitchPreserve,
    stretch,
    stretchRate,
    timestretchBraindance,
    timestretchEnabled,
    joltKnobMode,
    joltTrigger,
    breakTrigger,
    // Runs from 0 to 100, while the break probabilities further down run from 0 to 1, so the two
    // can't be combined without scaling.
    breakAmount,
    // Of the nine allow switches that start here, all but decimation and tunnel default to on.
    breakAllowReverse,
    breakAllowStutter,
    breakAllowTimestretch,
    breakAllowTapestop,
    breakAllowJump,
    breakAllowReroll,
    breakAllowBraindance,
    breakAllowDecimation,
    breakAllowTunnel,
    tunnelEnabled,
    tunnelDurationMs,
    tunnelDistance,
    sequencerEnabled,
    // The one parameter hosts may not automate: its row passes false, which selects
    // NonAutomatableIntParameter in the layout.
    sequencerNumSteps,
    // Moves in quarters from 0.25 to 16, so asInt() would turn 0.75 into 0.
    sequencerStepDuration,
    sequencerSwing,
    sequencerRandomize,
    sequencerWithReplacement,
    sequencerRerollBeats,
    // Two choices, 0 INTERNAL and 1 MIDI ONLY; isOn() compares with 0.5 and so tells them apart.
    dawSequencing,
    // Has three choices, so isOn() would not separate NOTE ON ONLY (1) from MIDI CLOCK (2).
    midiSequencing,
    stutterEnabled,
    stutterTimes,
    stutterRate,
    stutterVolStart,
    stutterVolEnd,
    stutterPitchStart,
    stutterPitchEnd,
    stutterXfadeMs,
    stutterBraindance,
    tapeStopEnabled,
    tapeStopOnTime,
    tapeStopOffTime,
    breakReverseProbability,
    breakStutterProbability,
    breakStretchProbability,
    // Each Min and Max is ranged on its own and the table doesn't order the pair, so code that
    // reads both can't assume Min is the smaller.
    breakReverseDurationMin,
    breakReverseDurationMax,
    breakStutterStepsMin,
    breakStutterStepsMax,
    breakStretchDurationMin,
    // Index 60, the last one; a parameter added after it needs numParams raised, plus an id and a
    // table row at the same position.
    breakStretchDurationMax,
};

// Equals the last enumerator plus one, 60 + 1. It sizes the id array, the table and the handle
// cache: set too low, the initialiser lists no longer fit; set too high, the extra id slots are
// null pointers and the table's static_assert fails.
inline constexpr int numParams = 61;

namespace ParamIds
{
// The table rows repeat these texts as literals, and those are what the state lookup matches. A
// text changed here must be changed there too, and would no longer match sessions saved under the
// former id.
inline constexpr const char* rate = "rate";
inline constexpr const char* outputVolume = "outputVolume";
inline constexpr const char* decimation = "decimation";
inline constexpr const char* outputStereo = "outputStereo";
inline constexpr const char* reverse = "reverse";
inline constexpr const char* numSlices = "numSlices";
inline constexpr const char* crossfade = "crossfade";
inline constexpr const char* playbackMode = "playbackMode";
inline constexpr const char* sourceBPM = "sourceBPM";
inline constexpr const char* targetBPM = "targetBPM";
inline constexpr const char* pitchPreserve = "pitchPreserve";
inline constexpr const char* stretch = "stretch";
inline constexpr const char* stretchRate = "stretchRate";
inline constexpr const char* timestretchBraindance = "timestretchBraindance";
inline constexpr const char* timestretchEnabled = "timestretchEnabled";
inline constexpr const char* joltKnobMode = "joltKnobMode";
inline constexpr const char* joltTrigger = "joltTrigger";
inline constexpr const char* breakTrigger = "breakTrigger";
inline constexpr const char* breakAmount = "breakAmount";
inline constexpr const char* breakAllowReverse = "breakAllowReverse";
inline constexpr const char* breakAllowStutter = "breakAllowStutter";
inline constexpr const char* breakAllowTimestretch = "breakAllowTimestretch";
inline constexpr const char* breakAllowTapestop = "breakAllowTapestop";
inline constexpr const char* breakAllowJump = "breakAllowJump";
inline constexpr const char* breakAllowReroll = "breakAllowReroll";
inline constexpr const char* breakAllowBraindance = "breakAllowBraindance";
inline constexpr const char* breakAllowDecimation = "breakAllowDecimation";
inline constexpr const char* breakAllowTunnel = "breakAllowTunnel";
inline constexpr const char* tunnelEnabled = "tunnelEnabled";
inline constexpr const char* tunnelDurationMs = "tunnelDurationMs";
inline constexpr const char* tunnelDistance = "tunnelDistance";
inline constexpr const char* sequencerEnabled = "sequencerEnabled";
inline constexpr const char* sequencerNumSteps = "sequencerNumSteps";
inline constexpr const char* sequencerStepDuration = "sequencerStepDuration";
inline constexpr const char* sequencerSwing = "sequencerSwing";
inline constexpr const char* sequencerRandomize = "sequencerRandomize";
inline constexpr const char* sequencerWithReplacement = "sequencerWithReplacement";
inline constexpr const char* sequencerRerollBeats = "sequencerRerollBeats";
inline constexpr const char* dawSequencing = "dawSequencing";
inline constexpr const char* midiSequencing = "midiSequencing";
inline constexpr const char* stutterEnabled = "stutterEnabled";
inline constexpr const char* stutterTimes = "stutterTimes";
inline constexpr const char* stutterRate = "stutterRate";
inline constexpr const char* stutterVolStart = "stutterVolStart";
inline constexpr const char* stutterVolEnd = "stutterVolEnd";
inline constexpr const char* stutterPitchStart = "stutterPitchStart";
inline constexpr const char* stutterPitchEnd = "stutterPitchEnd";
inline constexpr const char* stutterXfadeMs = "stutterXfadeMs";
inline constexpr const char* stutterBraindance = "stutterBraindance";
inline constexpr const char* tapeStopEnabled = "tapeStopEnabled";
inline constexpr const char* tapeStopOnTime = "tapeStopOnTime";
inline constexpr const char* tapeStopOffTime = "tapeStopOffTime";
inline constexpr const char* breakReverseProbability = "breakReverseProbability";
inline constexpr const char* breakStutterProbability = "breakStutterProbability";
inline constexpr const char* breakStretchProbability = "breakStretchProbability";
inline constexpr const char* breakReverseDurationMin = "breakReverseDurationMin";
inline constexpr const char* breakReverseDurationMax = "breakReverseDurationMax";
inline constexpr const char* breakStutterStepsMin = "breakStutterStepsMin";
inline constexpr const char* breakStutterStepsMax = "breakStutterStepsMax";
inline constexpr const char* breakStretchDurationMin = "breakStretchDurationMin";
inline constexpr const char* breakStretchDurationMax = "breakStretchDurationMax";
} // namespace ParamIds

// Position i holds the id of the parameter with enum value i: sourceBPM has value 8 and is the
// ninth entry. The array type only rejects too many entries, so a swapped pair would compile and
// give two parameters each other's id.
inline constexpr std::array<const char*, numParams> paramIdsInOrder{
    ParamIds::rate,
    ParamIds::outputVolume,
    ParamIds::decimation,
    ParamIds::outputStereo,
    ParamIds::reverse,
    ParamIds::numSlices,
    ParamIds::crossfade,
    ParamIds::playbackMode,
    ParamIds::sourceBPM,
    ParamIds::targetBPM,
    ParamIds::pitchPreserve,
    ParamIds::stretch,
    ParamIds::stretchRate,
    ParamIds::timestretchBraindance,
    ParamIds::timestretchEnabled,
    ParamIds::joltKnobMode,
    ParamIds::joltTrigger,
    ParamIds::breakTrigger,
    ParamIds::breakAmount,
    ParamIds::breakAllowReverse,
    ParamIds::breakAllowStutter,
    ParamIds::breakAllowTimestretch,
    ParamIds::breakAllowTapestop,
    ParamIds::breakAllowJump,
    ParamIds::breakAllowReroll,
    ParamIds::breakAllowBraindance,
    ParamIds::breakAllowDecimation,
    ParamIds::breakAllowTunnel,
    ParamIds::tunnelEnabled,
    ParamIds::tunnelDurationMs,
    ParamIds::tunnelDistance,
    ParamIds::sequencerEnabled,
    ParamIds::sequencerNumSteps,
    ParamIds::sequencerStepDuration,
    ParamIds::sequencerSwing,
    ParamIds::sequencerRandomize,
    ParamIds::sequencerWithReplacement,
    ParamIds::sequencerRerollBeats,
    ParamIds::dawSequencing,
    ParamIds::midiSequencing,
    ParamIds::stutterEnabled,
    ParamIds::stutterTimes,
    ParamIds::stutterRate,
    ParamIds::stutterVolStart,
    ParamIds::stutterVolEnd,
    ParamIds::stutterPitchStart,
    ParamIds::stutterPitchEnd,
    ParamIds::stutterXfadeMs,
    ParamIds::stutterBraindance,
    ParamIds::tapeStopEnabled,
    ParamIds::tapeStopOnTime,
    ParamIds::tapeStopOffTime,
    ParamIds::breakReverseProbability,
    ParamIds::breakStutterProbability,
    ParamIds::breakStretchProbability,
    ParamIds::breakReverseDurationMin,
    ParamIds::breakReverseDurationMax,
    ParamIds::breakStutterStepsMin,
    ParamIds::breakStutterStepsMax,
    ParamIds::breakStretchDurationMin,
    ParamIds::breakStretchDurationMax,
};

inline constexpr const char* paramId(Param p)
{
    return paramIdsInOrder[static_cast<std::size_t>(p)];
}
