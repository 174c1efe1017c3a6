/*
 * Counts incoming clock pulses down to the next sequencer step and tells the sequencer when to
 * play it. pulsesToNextStep is the countdown, and clockStepCount names the step that is due when
 * it runs out. beginBlock deals with changes of clock mode and of the sequencer parameter, while
 * start, continuePlayback, stop and pulse follow the MIDI messages. pulse also feeds measure,
 * which averages the spacing of pulses into a tempo.
 */
#include "processor/MidiClockSync.h"

#include "processor/ParameterTable.h"

#include <algorithm>

double MidiClockSync::interval(const Settings& settings, int64_t step) noexcept
{
    // A stepDuration of 0.5 gives 6 pulses. The floor of 1 applied below means a step always takes
    // at least one pulse.
    const double stepPulses = settings.stepDuration * 12.0;
    if (stepPulses <= 0.0)
        return 1.0;
    if (settings.swing <= 0.0)
        return std::max(1.0, stepPulses);
    return std::max(1.0, swungLength(stepPulses, settings.swing, step));
}

// Leaves clockStepCount and stopPending alone; callers that need them changed do it themselves,
// since entering clock mode takes the count from the sequencer while stop zeroes it.
void MidiClockSync::clear() noexcept
{
    clockSequencing = false;
    clockRunning = false;
    awaitingFirstClock = false;
    pulsesToNextStep = 0.0;
    clockIntervalCount = 0;
    clockIntervalSum = 0.0;
    lastClockSample = -1.0;
    clockBpm = 0.0;
}

void MidiClockSync::reset() noexcept
{
    clear();
    clockStepCount = 0;
    stopPending = false;
}

void MidiClockSync::beginBlock(bool clockMode, bool previousClockMode, bool previousSequencerEnabled,
                               const Settings& settings, SequencerControl& sequencer) noexcept
{
    const bool enabled = settings.sequencerEnabled;
    if (!enabled || !clockMode)
        stopPending = false;
    if (clockMode != previousClockMode)
    {
        clear();
        // Entering clock mode carries on from the sequencer's current step; leaving it zeroes the
        // count further down.
        clockStepCount = sequencer.currentStep();
        if (enabled)
        {
            clockSequencing = true;
            // With one pulse to go, the next counted clock plays a step at once instead of waiting
            // a whole interval.
            pulsesToNextStep = 1.0;
            sequencer.setSequencerEnabled(true, false);
        }
        else if (previousSequencerEnabled)
        {
            sequencer.setSequencerEnabled(false, true);
        }
        if (!clockMode)
            clockStepCount = 0;
        return;
    }

    if (!clockMode || enabled == previousSequencerEnabled)
        return;

    if (enabled)
    {
        // Start switches the parameter on itself; when that change lands, the running clock stays as it is.
        if (clockSequencing && clockRunning)
            return;
        clockSequencing = true;
        clockStepCount = 0;
        pulsesToNextStep = 1.0;
        sequencer.setSequencerEnabled(true, false);
    }
    else
    {
        clear();
        sequencer.setSequencerEnabled(false, true);
    }
}

// Shared by start and continuePlayback. Forgetting the last pulse time and the partial sum keeps
// the pause before the restart out of the tempo average; the previous estimate in clockBpm stays.
void MidiClockSync::markRunning(SequencerControl& sequencer) noexcept
{
    stopPending = false;
    clockSequencing = clockRunning = true;
    sequencer.setSyncFlags(true, true);
    awaitingFirstClock = true;
    lastClockSample = -1.0;
    clockIntervalCount = 0;
    clockIntervalSum = 0.0;
}

void MidiClockSync::start(const Settings& settings, SequencerControl& sequencer) noexcept
{
    markRunning(sequencer);
    clockStepCount = 0;
    if (!settings.sequencerEnabled)
        sequencer.deferSequencerEnabled(true);
    sequencer.setSequencerEnabled(true, true);
    sequencer.triggerSequencerStepAtIndex(0);
    clockStepCount = 1;
    // With stepDuration 1 and no swing this is 12: the downbeat clock is not counted, and the 12th
    // clock after it plays step 1.
    pulsesToNextStep = interval(settings, 1);
}

void MidiClockSync::continuePlayback(const Settings& settings, SequencerControl& sequencer) noexcept
{
    markRunning(sequencer);
    if (!settings.sequencerEnabled)
        sequencer.deferSequencerEnabled(true);
    sequencer.setSequencerEnabled(true, false);
    sequencer.triggerSequencerStepAtIndex(static_cast<int>(clockStepCount));
    ++clockStepCount;
    pulsesToNextStep = interval(settings, clockStepCount);
}

void MidiClockSync::stop(const Settings& settings, SequencerControl& sequencer) noexcept
{
    clear();
    clockStepCount = 0;
    // Set after clear, and only if the parameter still reads on; beginBlock drops it once the
    // parameter reads off or clock mode ends.
    stopPending = settings.sequencerEnabled;
    if (settings.sequencerEnabled)
        sequencer.deferSequencerEnabled(false);
    sequencer.setSequencerEnabled(false, true);
}

bool MidiClockSync::measure(int64_t time, double sampleRate) noexcept
{
    bool changed = false;
    const double t = static_cast<double>(time);
    const double dt = t - lastClockSample;
    if (lastClockSample >= 0.0 && sampleRate > 0.0 && dt > 0.0)
    {
        ++clockIntervalCount;
        clockIntervalSum += dt;
        // Waits for 96 intervals. At 48000 Hz with pulses 1000 samples apart the sum is 96000, and
        // 48000 * 60 * 96 / (96000 * 24) gives 120 BPM.
        if (clockIntervalCount > 95 && clockIntervalSum > 0.0)
        {
            double bpm = sampleRate * 60.0 * clockIntervalCount / (clockIntervalSum * 24.0);
            bpm = ParameterTable::clamp(Param::targetBPM, bpm);
            // The first estimate is taken whole, later ones move a tenth of the way: 120 followed
            // by a reading of 130 gives 121.
            if (clockBpm > 0.0)
                bpm = clockBpm + (bpm - clockBpm) * 0.1;
            clockBpm = bpm;
            clockIntervalCount = 0;
            clockIntervalSum = 0.0;
            changed = true;
        }
    }
    lastClockSample = t;
    return changed;
}

void MidiClockSync::playStep(const Settings& settings, SequencerControl& sequencer) noexcept
{
    // A stutter silences the step but not the count, so the steps after it stay on the clock's grid.
    const int64_t step = clockStepCount;
    if (!sequencer.stutterInProgress())
        sequencer.triggerSequencerStepAtIndex(static_cast<int>(step));
    clockStepCount = step + 1;
    // Added, not assigned, so that a fraction left below zero shortens the next wait: steps of 4.5
    // pulses take 5 and 4 pulses in turn. Assigning would make each of them 5 and drift off the
    // clock.
    pulsesToNextStep += interval(settings, step + 1);
}

bool MidiClockSync::pulse(int64_t time, const Settings& settings, SequencerControl& sequencer) noexcept
{
    if (!clockRunning)
    {
        clockRunning = true;
        sequencer.setSyncFlags(true, true);
    }
    if (!clockSequencing)
    {
        // Keeps the time current while no steps are played, so that a later measurement does not
        // begin with a long gap.
        lastClockSample = static_cast<double>(time);
        return false;
    }
    if (awaitingFirstClock)
    {
        // Start already played step 0 on this downbeat.
        awaitingFirstClock = false;
        lastClockSample = static_cast<double>(time);
        return false;
    }

    const bool tempoChanged = measure(time, settings.sampleRate);

    if (pulsesToNextStep > 0.0)
    {
        pulsesToNextStep -= 1.0;
        if (pulsesToNextStep <= 0.0)
            playStep(settings, sequencer);
    }
    else
    {
        // No countdown is running here, so this pulse counts as the first of the interval and next
        // - 1 remain.
        const double next = interval(settings, clockStepCount);
        if (next > 1.0)
        {
            pulsesToNextStep = next - 1.0;
        }
        else
        {
            pulsesToNextStep = 0.0;
            playStep(settings, sequencer);
        }
    }
    return tempoChanged;
}
